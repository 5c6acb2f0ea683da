#pragma once
// The two sides of the program: JRA races ("中央", racecourses 01-10) and the southern-Kanto local
// races ("南関東", racecourses 42-45). Each side has its own index kinds, odds tables and links.
namespace varnello {

enum class Side { JRA, NAR };

// The folder of the side below "db" and in the Solvanta folder: "JRA" or "NAR".
inline const char* SideFolder(Side side) {
    return side == Side::JRA ? "JRA" : "NAR";
}

// JRA for racecourse codes up to 10, NAR above.
inline Side SideOfCourse(int courseCode) {
    return courseCode <= 10 ? Side::JRA : Side::NAR;
}

} // namespace varnello
