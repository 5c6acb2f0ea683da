/*
 * Builds and fills the vote confirmation dialog: a read-only bet table, a message, a total box,
 * and OK and Cancel buttons. Fill copies a KaimeConfirmation into m_kaime and redraws everything
 * from it, starting with Prepare, which rebuilds the columns from m_kaime's headers and widths.
 * SetKaime and SetWin5Kaime parse JSON into a copy of the current m_kaime and then fill from that
 * copy. Practice mode is decided once, in the constructor, from the configured service address,
 * and OK and Cancel act differently when m_kaime is in automatic mode.
 */
#include "TfrmInfo.h"

#include "Options.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace betgate {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmInfo::TfrmInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInfo"));
    // Votes to a service on this machine buy nothing: the confirmation says so.
    const bool practice = IsLocalServiceAddress(CurrentOptions().baseUrl);
    setWindowTitle(practice ? QStringLiteral("IPAT連携投票（練習モード）") : QStringLiteral("IPAT連携投票"));
    QFont f(QStringLiteral("メイリオ"));
    f.setPixelSize(12);
    setFont(f);
    resize(560, 576);
    setMinimumSize(548, 400);
    setMaximumWidth(576);

    gridKaime2 = new QTableWidget(this);
    gridKaime2->setObjectName(QStringLiteral("gridKaime2"));
    gridKaime2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridKaime2->setSelectionMode(QAbstractItemView::NoSelection);
    gridKaime2->verticalHeader()->setVisible(false);
    gridKaime2->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 3px 4px 2px 2px; }"));

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    grpGokei = new QGroupBox(QStringLiteral("合計金額"), this);
    grpGokei->setObjectName(QStringLiteral("grpGokei"));
    lblGokei = new QLabel(grpGokei);
    lblGokei->setObjectName(QStringLiteral("lblGokei"));
    lblGokei->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lblGokei->font();
    bold.setBold(true);
    lblGokei->setFont(bold);
    auto* gokeiLayout = new QHBoxLayout(grpGokei);
    gokeiLayout->addWidget(lblGokei);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    // With neither button auto-default, Enter does not press OK or Cancel through the focused
    // button.
    btnOK->setAutoDefault(false);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(110);
    auto* panelLayout = new QHBoxLayout(panel);
    auto* left = new QVBoxLayout;
    left->addWidget(lblMessage);
    left->addWidget(grpGokei);
    panelLayout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    panelLayout->addLayout(buttons);

    lblPractice = new QLabel(QStringLiteral("練習モード（実際の投票は行われません）"), this);
    lblPractice->setObjectName(QStringLiteral("lblPractice"));
    lblPractice->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    lblPractice->setVisible(practice);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPractice);
    // Stretch 1 gives the table all spare height, while the bottom panel keeps its fixed 110
    // pixels.
    layout->addWidget(gridKaime2, 1);
    layout->addWidget(panel);

    connect(btnOK, &QPushButton::clicked, this, &TfrmInfo::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInfo::OnCancel);
    PrepareNormal();
}

void TfrmInfo::PrepareNormal() {
    m_kaime.PrepareNormal();
    Prepare();
}

void TfrmInfo::PrepareWin5() {
    m_kaime.PrepareWin5();
    Prepare();
}

void TfrmInfo::Prepare() {
    // clear() drops the items and the header labels, and setRowCount(0) drops the rows, so a table
    // filled for one mode keeps nothing when the other mode's columns are set.
    gridKaime2->clear();
    gridKaime2->setRowCount(0);
    gridKaime2->setColumnCount(static_cast<int>(m_kaime.Headers.size()));
    QStringList headers;
    for (const std::string& h : m_kaime.Headers)
        headers << Q(h);
    gridKaime2->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < static_cast<int>(m_kaime.ColumnWidths.size()); ++c) {
        gridKaime2->setColumnWidth(c, m_kaime.ColumnWidths[c]);
        // A width of 0 hides the column; columns past the end of ColumnWidths are not resized
        // here.
        gridKaime2->setColumnHidden(c, m_kaime.ColumnWidths[c] == 0);
    }
}

int TfrmInfo::SetKaime(const std::string& jsonText) {
    // Parsing into a copy starts from m_kaime's prepared headers and widths; the copy is filled
    // even when parsing refuses, so the dialog shows whatever it holds then.
    KaimeConfirmation kaime = m_kaime;
    int rc = kaime.SetKaime(jsonText);
    Fill(kaime);
    return rc;
}

int TfrmInfo::SetWin5Kaime(const std::string& jsonText) {
    KaimeConfirmation kaime = m_kaime;
    int rc = kaime.SetWin5Kaime(jsonText);
    Fill(kaime);
    return rc;
}

void TfrmInfo::Fill(const KaimeConfirmation& kaime) {
    m_kaime = kaime;
    Prepare();
    // A tohyo_mode of 5 selects the WIN5 alignments below, and any other value selects the normal
    // ones.
    const bool win5 = m_kaime.tohyo_mode == 5;
    const QColor face = palette().color(QPalette::Button);
    const QColor window = palette().color(QPalette::Base);
    gridKaime2->setRowCount(static_cast<int>(m_kaime.Rows.size()));
    for (int r = 0; r < static_cast<int>(m_kaime.Rows.size()); ++r) {
        const auto& row = m_kaime.Rows[r];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            auto* item = new QTableWidgetItem(Q(row[c]));
            Qt::Alignment align = Qt::AlignLeft;
            if (win5) {
                if (c == 0 || c == 3)
                    align = Qt::AlignRight;
                else if (c == 1)
                    align = Qt::AlignHCenter;
            } else {
                if (c == 0 || c == 5)
                    align = Qt::AlignRight;
                else if (c >= 1 && c <= 3)
                    align = Qt::AlignHCenter;
            }
            item->setTextAlignment(align | Qt::AlignVCenter);
            // Column 0 gets the button face color so it reads like a row header; every other cell
            // uses the base color.
            item->setBackground(c == 0 ? face : window);
            gridKaime2->setItem(r, c, item);
        }
    }
    lblMessage->setText(Q(m_kaime.Message));
    // With ShowGokei false, the total and the OK button are both hidden, which leaves only Cancel.
    grpGokei->setVisible(m_kaime.ShowGokei);
    btnOK->setVisible(m_kaime.ShowGokei);
    if (m_kaime.ShowGokei) {
        lblGokei->setText(Q(m_kaime.GokeiText));
        btnOK->setText(QStringLiteral("投票実行"));
    }
}

void TfrmInfo::OnOk() {
    // In automatic mode, the click made by the library ends the dialog with done(Accepted) instead
    // of accept().
    if (m_kaime.bolAutoMode) {
        done(QDialog::Accepted);
        return;
    }
    accept();
}

void TfrmInfo::OnCancel() {
    // In automatic mode Cancel does nothing, so this button cannot end the pause.
    if (m_kaime.bolAutoMode) return;
    reject();
}

} // namespace betgate
