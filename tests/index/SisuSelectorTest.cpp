/*
 * Checks the combo-box helpers that fill a kind selector from TSisu and map its index back to a
 * kind. A product file of two JRA kinds becomes four with the mining kinds, and a leading empty
 * item shifts each position by one. A missing NAR file fails the fill and leaves the box empty.
 */
#include "index/ui/SisuSelector.h"

#include "frame/TConfig.h"
#include "platform/Cp932.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

using namespace varnello;

class SisuSelectorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillsAndMapsPositions() {
        test::TempDir dir;
        test::WriteFile(dir / "Data/itemjra.dat",
                        Utf8ToCp932("日刊コンピ指数,NKNJRA,,201604,0,\r\nAB値,ABVJRA,,201001,1,77\r\n"));
        TConfig config(dir.Path(), nullptr);
        config.JVLinkAvailable = true;
        config.JRASelectSisuNum = 1;
        TSisu sisu(config, nullptr);
        QComboBox box;
        QSignalSpy changed(&box, &QComboBox::currentIndexChanged);

        QVERIFY(FillJraSelector(sisu, &box, true));
        // The empty item plus four kinds; stored position 1 becomes index 2.
        QCOMPARE(box.count(), 5);
        QVERIFY(SelectorHasEmptyItem(&box));
        QCOMPARE(box.currentIndex(), 2);
        QCOMPARE(SelectedKindCode(sisu, Side::JRA, &box), std::string("ABVJRA"));
        // Filling emits currentIndexChanged exactly once.
        QCOMPARE(changed.count(), 1);
        box.setCurrentIndex(0);
        // Index 0 is the empty item, so there is no kind, folder or day file.
        QCOMPARE(SelectedKindFolder(sisu, Side::JRA, &box), std::string());
        QVERIFY(SelectedKind(sisu, Side::JRA, &box) == nullptr);
        QVERIFY(DayFilePath(sisu, Side::JRA, &box, "2024", "0309").empty());

        QVERIFY(FillJraSelectorAt(sisu, &box, 3, false));
        QVERIFY(!SelectorHasEmptyItem(&box));
        QCOMPARE(SelectedKindCode(sisu, Side::JRA, &box), std::string("MINOPP"));

        config.JRASelectSisuNum = 3; // MINOPP, the last kind
        QVERIFY(FillJraSelectorMiningAsOne(sisu, &box, false));
        // Two plain kinds plus one collapsed mining item; stored position 3, a mining kind,
        // selects that item.
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentText(), QStringLiteral("データマイニング"));

        QVERIFY(!FillNarSelector(sisu, &box, true)); // no NAR product file
        QVERIFY(!FillSideSelector(sisu, &box, Side::NAR));
        QCOMPARE(box.count(), 0);
    }
};

QTEST_MAIN(SisuSelectorTest)
#include "SisuSelectorTest.moc"
