// The IPAT account dialog, headless: rows loaded from the user's key, the key filters and the
// masked codes, the checks of OK with the focus on the offending field, the no-account question,
// the accounts stored and the one in use taken by the configuration. A picture of the dialog is
// written to $VARNELLO_SHOT_DIR when that is set.
#include "betting/ui/TfrmIpatNinshoCode.h"
#include "frame/TConfig.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace varnello;

class IpatNinshoCodeTest : public QObject {
    Q_OBJECT

    template <typename W> static W* Find(QWidget& d, const QString& name) {
        W* w = d.findChild<W*>(name);
        if (!w) qFatal("no widget %s", qPrintable(name));
        return w;
    }

private Q_SLOTS:
    void loadsMasksAndFilters() {
        test::TempDir dir;
        MemorySecretStore secrets;
        UserStore store(dir / "registry.ini", &secrets);
        // Two rows stored as in use: the later one is shown checked.
        IpatAccountRows stored;
        stored[0] = {true, "メイン", "QZ7XK2WM", "87654329", "5917", "8362"};
        stored[2] = {true, "予備", "AB12CD34", "11112222", "1234", "5678"};
        StoreRows(store, stored);
        TConfig config(dir.Path(), &store);
        test::ScriptedPrompter prompter;
        TfrmIpatNinshoCode dialog(config, &store, prompter, nullptr);
        QVERIFY(!Find<QRadioButton>(dialog, QStringLiteral("radUse1"))->isChecked());
        QVERIFY(Find<QRadioButton>(dialog, QStringLiteral("radUse3"))->isChecked());
        QLineEdit* pin = Find<QLineEdit>(dialog, QStringLiteral("edtAnshoNo1"));
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(Find<QLineEdit>(dialog, QStringLiteral("edtParsNo1"))->echoMode(), QLineEdit::Password);
        QVERIFY(!pin->displayText().contains(QStringLiteral("5917")));

        // The first key in a stored PIN replaces it.
        dialog.show();
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("42"));
        QCOMPARE(pin->text(), QStringLiteral("42"));
        // Key filters: letters and digits for INET-ID, digits for the numbers.
        QLineEdit* inet = Find<QLineEdit>(dialog, QStringLiteral("edtInetID2"));
        QTest::keyClicks(inet, QStringLiteral("ab-1_C 9"));
        QCOMPARE(inet->text(), QStringLiteral("ab1C9"));
        QVERIFY(!inet->testAttribute(Qt::WA_InputMethodEnabled));
        QLineEdit* kanyusha = Find<QLineEdit>(dialog, QStringLiteral("edtKanyushaNo2"));
        QTest::keyClicks(kanyusha, QStringLiteral("12a34567890"));
        QCOMPARE(kanyusha->text(), QStringLiteral("12345678"));

        if (const QByteArray shots = qgetenv("VARNELLO_SHOT_DIR"); !shots.isEmpty())
            dialog.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/ipat_ninsho_code.png"));
    }

    void okChecksAsksAndStores() {
        test::TempDir dir;
        MemorySecretStore secrets;
        UserStore store(dir / "registry.ini", &secrets);
        TConfig config(dir.Path(), &store);
        test::ScriptedPrompter prompter;
        TfrmIpatNinshoCode dialog(config, &store, prompter, nullptr);
        dialog.show();
        auto set = [&](const char* field, int row, const char* text) {
            Find<QLineEdit>(dialog, QString::fromLatin1(field) + QString::number(row))
                ->setText(QString::fromUtf8(text));
        };
        set("edtInetID", 1, "QZ7XK2WM");
        set("edtKanyushaNo", 1, "87654329");
        set("edtAnshoNo", 1, "5917");
        set("edtParsNo", 1, "8362");
        Find<QRadioButton>(dialog, QStringLiteral("radUse1"))->setChecked(true);
        // Row 4: a 3-digit PIN stops OK with the focus on it, although row 1 is the one chosen.
        set("edtInetID", 4, "AB12CD34");
        set("edtKanyushaNo", 4, "11112222");
        set("edtAnshoNo", 4, "123");
        set("edtParsNo", 4, "5678");
        set("edtName", 5, "メモだけ");
        dialog.btnOKClick();
        QVERIFY(prompter.Saw("暗証番号は4文字でなければなりません"));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(Find<QLineEdit>(dialog, QStringLiteral("edtAnshoNo4"))));
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!store.KeyExists());

        // The empty row 2 checked chooses nothing: the question; No keeps the dialog open.
        set("edtAnshoNo", 4, "1234");
        Find<QRadioButton>(dialog, QStringLiteral("radUse2"))->setChecked(true);
        prompter.QueueAnswer(false);
        dialog.btnOKClick();
        QVERIFY(prompter.Saw("使用する口座が選択されていませんが終了しますか？"));
        QVERIFY(!store.KeyExists());

        Find<QRadioButton>(dialog, QStringLiteral("radUse4"))->setChecked(true);
        dialog.btnOKClick();
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        QCOMPARE(config.IpatInetId, std::string("AB12CD34"));
        QCOMPARE(config.IpatSlot, 4);
        const IpatAccountRows rows = LoadIpatAccounts(store);
        QCOMPARE(rows[4].name, std::string("メモだけ"));
        QVERIFY(!rows[4].Counts());
        QVERIFY(rows[3].use);
        // Nothing of the codes in the plain file.
        const std::string plain = test::ReadFile(dir / "registry.ini");
        QVERIFY(plain.find("AB12CD34") == std::string::npos);
        QVERIFY(plain.find("5917") == std::string::npos);
    }

    void practiceModeSaysSo() {
        test::TempDir dir;
        TConfig config(dir.Path(), nullptr);
        test::ScriptedPrompter prompter;
        qputenv("BETGATE_BASE_URL", "https://127.0.0.1:9");
        {
            TfrmIpatNinshoCode real(config, nullptr, prompter, nullptr);
            QVERIFY(!real.findChild<QLabel*>(QStringLiteral("lblPractice")));
        }
        qputenv("VARNELLO_IPAT_PRACTICE", "1");
        TfrmIpatNinshoCode dialog(config, nullptr, prompter, nullptr);
        QLabel* notice = dialog.findChild<QLabel*>(QStringLiteral("lblPractice"));
        QVERIFY(notice);
        QVERIFY(notice->text().startsWith(QStringLiteral("練習モード（実際の投票は行われません）")));
        if (const QByteArray shots = qgetenv("VARNELLO_SHOT_DIR"); !shots.isEmpty())
            dialog.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/ipat_ninsho_code_practice.png"));
        qunsetenv("VARNELLO_IPAT_PRACTICE");
        qunsetenv("BETGATE_BASE_URL");
    }

private:
    static void StoreRows(UserStore& store, const IpatAccountRows& rows) {
        if (!SaveIpatAccounts(store, rows)) qFatal("could not store the accounts");
    }
};

QTEST_MAIN(IpatNinshoCodeTest)
#include "IpatNinshoCodeTest.moc"
