// The results store in the window: every measurement kept in the per-user
// store, the History window finding, opening and exporting them, a store
// that cannot be written warning once while nothing is lost, and passwords
// that never reach the settings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/history_window.h"
#include "app/main_frame.h"
#include "app/results_store_dlg.h"
#include "app/store_controller.h"
#include "app/zx840_app.h"
#include "app/zx840_doc.h"
#include "meter/sim/meter_simulator.h"
#include "record/measurement_file.h"
#include "store/history_reader.h"
#include "store/results_store.h"
#include "tests/gui_helpers.h"
#include "tests/gui_meter.h"
#include "view/history_model.h"
#include "view/zx840_view.h"

namespace zx840 {
namespace {

using testing::AnswerMessageBoxes;
using testing::WaitUntil;

class StoreWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SimulatorOptions options;
        options.load.kind = LoadKind::Dimmer;
        sim_ = testing::StartMeterFor("ZX840_COM1", options);
        ASSERT_TRUE(sim_);
        ASSERT_TRUE(app_.InitInstance({}));
        view_ = app_.View();
        store_ = app_.Store();
    }
    void TearDown() override { unsetenv("ZX840_COM1"); }

    // One acquisition of product `number`, kept before it returns.
    void Measure(std::int32_t number) {
        ProductMark mark = view_->Mark();
        mark.Type = "PSU";
        mark.Number = number;
        mark.Operator = "Ana";
        view_->OnMarkChanged(mark, MarkChange::AllButTestday);
        ASSERT_EQ(testing::CommPass(view_), 1);
        store_->Flush();
    }
    static std::vector<Result> Kept(const std::string& url) {
        StoreStatus status;
        const auto store = ResultsStore::Open(*ParseStoreUrl(url).url, &status);
        std::vector<Result> found;
        if (store) {
            status = store->Find({}, 0, -1, Detail::Full, found);
        }
        EXPECT_TRUE(status.ok) << status.message;
        return found;
    }

    std::unique_ptr<MeterSimulator> sim_;
    QTemporaryDir settings_;
    QTemporaryDir work_;
    CZX840ENApp app_{settings_.path()};
    CZX840ENView* view_ = nullptr;
    StoreController* store_ = nullptr;
};

TEST_F(StoreWindowTest, HistoryFindsOpensAndExportsTheKeptMeasurements) {
    // On by default, in the per-user store.
    ASSERT_TRUE(store_->ActiveStore());
    const std::string url = "sqlite:" + DefaultStorePath();
    EXPECT_EQ(store_->ActiveStore()->Display(), url);
    for (const std::int32_t number : {41, 42, 43}) {
        Measure(number);
    }
    const WorkingRecord last = view_->Working();
    EXPECT_EQ(store_->Warning(), QString());
    std::vector<Result> kept = Kept(url);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].mark.Number, 43);
    EXPECT_EQ(kept[0].mark.Operator, "Ana");
    EXPECT_EQ(kept[0].source, ResultSource::Acquisition);
    EXPECT_EQ(kept[0].station, LocalStation());
    EXPECT_EQ(kept[0].working.Record, last.Record);
    EXPECT_FALSE(kept[0].verdict);

    store_->OpenHistory();
    CHistoryWindow* history = store_->History();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return history->isVisible(); }, 30000));
    HistoryModel* model = history->Model();
    // The store is read on a thread of its own: counts and rows come.
    const auto find = [&] {
        const bool found = history->Find();
        EXPECT_TRUE(WaitUntil([&] { return !model->Counting(); }, 30000));
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return model->rowCount() == 3; }, 30000));
    EXPECT_EQ(history->CountLabel()->text(), "3 results");
    EXPECT_FALSE(history->CancelButton()->isVisible());
    const auto cell = [&](int row, int column) {
        if (!model->RowResult(row)) {
            WaitUntil([&] { return model->RowResult(row) != nullptr; }, 30000);
        }
        return model->data(model->index(row, column)).toString();
    };
    EXPECT_EQ(cell(0, HistoryModel::Number), "43");  // newest first
    EXPECT_EQ(cell(2, HistoryModel::Number), "41");
    EXPECT_EQ(cell(0, HistoryModel::Type), "PSU");
    EXPECT_EQ(cell(0, HistoryModel::Operator), "Ana");
    EXPECT_EQ(cell(0, HistoryModel::VerdictColumn), "");

    // Filter by one number, then by a range; a reversed range is refused.
    history->NumberEdit()->setText("42");
    ASSERT_TRUE(find());
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(cell(0, HistoryModel::Number), "42");
    EXPECT_EQ(history->CountLabel()->text(), "1 result");
    history->NumberEdit()->setText("5-2");
    const auto refused = AnswerMessageBoxes([&] { EXPECT_FALSE(history->Find()); });
    EXPECT_TRUE(refused.text.contains("5-2")) << refused.text.toStdString();
    EXPECT_EQ(model->rowCount(), 1);  // the last list stays

    // A list at its top with nothing selected takes new results in; one
    // the operator works in stays put and says so.
    history->NumberEdit()->clear();
    ASSERT_TRUE(find());
    Measure(99);
    ASSERT_TRUE(WaitUntil([&] { return model->rowCount() == 4; }, 30000));
    EXPECT_EQ(cell(0, HistoryModel::Number), "99");
    history->Table()->selectRow(2);
    Measure(100);
    ASSERT_TRUE(WaitUntil([&] { return history->CountLabel()->text().contains("newer"); }, 30000));
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(history->CountLabel()->text(),
              "4 results - newer results were kept: Find shows them");

    // A double-click puts the result on the panel as an opened file would.
    history->NumberEdit()->setText("42");
    ASSERT_TRUE(find());
    ASSERT_FALSE(cell(0, HistoryModel::Number).isEmpty());
    QTableView* table = history->Table();
    ASSERT_TRUE(WaitUntil([&] { return table->viewport()->isVisible(); }, 30000));
    const QRect cellRect = table->visualRect(model->index(0, HistoryModel::Number));
    ASSERT_TRUE(cellRect.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    QSignalSpy opened(history, &CHistoryWindow::opened);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    ASSERT_TRUE(WaitUntil([&] { return opened.count() == 1; }, 30000));
    EXPECT_EQ(view_->Mark().Number, 42);
    EXPECT_EQ(view_->Working().Record, kept[1].working.Record);
    EXPECT_TRUE(app_.Document()->Title().startsWith("PSU 42 ("))
        << app_.Document()->Title().toStdString();
    // A measurement opened from the history is not kept again.
    store_->Flush();
    EXPECT_EQ(Kept(url).size(), 5u);

    // The selected rows go to one CSV file and to test files of their own.
    history->NumberEdit()->setText("41-42");
    ASSERT_TRUE(find());
    table->selectAll();
    QSignalSpy exported(history, &CHistoryWindow::exported);
    const auto exportedOk = [&](bool started) {
        const int before = exported.count();
        return started && WaitUntil([&] { return exported.count() == before + 1; }, 30000) &&
               exported.last().at(0).toBool();
    };
    const QString csvPath = work_.filePath("history.csv");
    ASSERT_TRUE(exportedOk(history->ExportCsv(csvPath)));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);  // header, two rows, nothing after the last CRLF
    EXPECT_TRUE(lines[0].startsWith("Id,Time,Station,Source,Manufacturer,Type,Number,"));
    EXPECT_TRUE(lines[1].contains(",PSU,42,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",PSU,41,")) << lines[2].toStdString();
    const QString folder = work_.filePath("tests");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(exportedOk(history->ExportTestFiles(folder)));
    // Again: numbered on, nothing replaced.
    ASSERT_TRUE(exportedOk(history->ExportTestFiles(folder)));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"PSU_41-2.ZX8", "PSU_41.ZX8", "PSU_42-2.ZX8", "PSU_42.ZX8"}));
    const TestFileRead read = ReadTestFile(QDir(folder).filePath("PSU_41.ZX8").toStdString());
    ASSERT_TRUE(read.contents);
    EXPECT_EQ(read.contents->Mark.Number, 41);
    EXPECT_EQ(read.contents->Record, kept[2].working.Record);
}

// A server that takes the connection and never answers: the History window
// opens at once, says it is connecting, and its Cancel closes it while the
// connection times out on the window's own thread.
TEST_F(StoreWindowTest, AStoreThatNeverAnswersLeavesTheHistoryWindowFree) {
    // Listening, never accepting: the connection is made and nothing is said.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url =
        "postgresql://line@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
        "/results?connect_timeout=2";
    store_->SetChoice({true, url, {}});

    store_->OpenHistory();
    CHistoryWindow* history = store_->History();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->Model()->Counting());
    EXPECT_EQ(history->CountLabel()->text(), "Connecting...");
    ASSERT_TRUE(WaitUntil([&] { return history->CancelButton()->isVisible(); }, 30000));
    // The window answers meanwhile: a click on Cancel closes it.
    QTest::mouseClick(history->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return store_->History() == nullptr; }, 30000));
    // The abandoned connection ends on its own thread.
    HistoryReader::WaitForAll();
    ::close(silent);
}

TEST_F(StoreWindowTest, AStoreThatCannotBeWrittenWarnsOnceAndLosesNothing) {
    // A store under a plain file cannot be made, not even by root.
    const QString blocker = work_.filePath("blocker");
    QFile(blocker).open(QIODevice::WriteOnly);
    const std::string url = "sqlite:" + blocker.toStdString() + "/results.sqlite";
    store_->SetRetryDelay(std::chrono::milliseconds(0));
    store_->SetChoice({true, url, {}});
    Measure(1);
    const QString warning = store_->Warning();
    EXPECT_TRUE(warning.contains("local spool")) << warning.toStdString();
    Measure(2);
    EXPECT_EQ(store_->Warning(), warning);

    // Once the store can be made, the spool goes to it at the next
    // measurement that tries it again (at once here: no retry delay), and
    // the warning goes.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    int measured = 2;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Measure(++measured);
            return store_->Warning().isEmpty();
        },
        60000));
    const std::vector<Result> kept = Kept(url);
    ASSERT_EQ(static_cast<int>(kept.size()), measured);  // none lost, none twice
    EXPECT_EQ(kept.back().mark.Number, 1);
    EXPECT_EQ(kept.front().mark.Number, measured);

    // Storing off: nothing more is kept.
    store_->SetChoice({false, url, {}});
    Measure(500);
    EXPECT_EQ(static_cast<int>(Kept(url).size()), measured);
}

TEST_F(StoreWindowTest, APasswordIsUsedButNeverSavedOrShown) {
    CResultsStoreDlg dialog(store_->Choice());
    EXPECT_TRUE(dialog.KeepBox()->isChecked());
    EXPECT_EQ(dialog.UrlEdit()->text(), "");  // the default store
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    dialog.UrlEdit()->setText("postgresql://line@db.example:6543/results");
    dialog.PasswordEdit()->setText("s3cret");
    dialog.accept();
    EXPECT_EQ(dialog.Choice().url, "postgresql://line@db.example:6543/results");
    EXPECT_EQ(dialog.Choice().password, "s3cret");

    // A password written into the URL moves to the password field.
    CResultsStoreDlg second(store_->Choice());
    second.UrlEdit()->setText("postgresql://line:hunter2@db.example/results");
    second.accept();
    EXPECT_EQ(second.Choice().url, "postgresql://line@db.example:5432/results");
    EXPECT_EQ(second.Choice().password, "hunter2");
    EXPECT_EQ(second.UrlEdit()->text().toStdString().find("hunter2"), std::string::npos);
    const auto active = ChosenStore(second.Choice(), nullptr, nullptr);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->password, "hunter2");
    EXPECT_EQ(active->Display(), "postgresql://line:***@db.example:5432/results");

    // Read back as written, press after press of Test: an IPv6 host keeps
    // its port, an escaped user name stays the same user.
    CResultsStoreDlg third(store_->Choice());
    const QString ipv6 = QStringLiteral("postgresql://a%3Ab@[::1]:1/results");
    third.UrlEdit()->setText(ipv6);
    third.PasswordEdit()->setText("p@ss");
    for (int press = 0; press < 2; ++press) {
        third.TestStore();
        EXPECT_EQ(third.UrlEdit()->text(), ipv6);
        EXPECT_NE(third.TestAnswer()->text().indexOf("postgresql://a%3Ab:***@[::1]:1/results"), -1)
            << third.TestAnswer()->text().toStdString();
    }
    third.accept();
    const auto escaped = ChosenStore(third.Choice(), nullptr, nullptr);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->user, "a:b");
    EXPECT_EQ(escaped->password, "p@ss");
    EXPECT_EQ(escaped->host, "::1");
    EXPECT_EQ(escaped->port, 1);

    // Saved without it.
    StoreChoice choice = second.Choice();
    choice.keep = false;  // nothing is written to a server that is not there
    store_->SetChoice(choice);
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("postgresql://line@db.example:5432/results")) << saved.data();
    EXPECT_FALSE(saved.contains("hunter2"));

    // ZX840_DB names the store for the run: shown masked, not to be changed.
    setenv("ZX840_DB", "postgresql://env:pw@10.0.0.1/line", 1);
    CResultsStoreDlg fromEnvironment(store_->Choice());
    EXPECT_TRUE(fromEnvironment.UrlEdit()->isReadOnly());
    EXPECT_EQ(fromEnvironment.UrlEdit()->text(), "postgresql://env:***@10.0.0.1:5432/line");
    bool environment = false;
    EXPECT_EQ(ChosenStore(store_->Choice(), &environment, nullptr)->user, "env");
    EXPECT_TRUE(environment);
    unsetenv("ZX840_DB");
    // A URL that is none is refused in the dialog.
    CResultsStoreDlg bad(store_->Choice());
    bad.UrlEdit()->setText("mysql://x");
    const auto refused = AnswerMessageBoxes([&] { bad.accept(); });
    EXPECT_TRUE(refused.shown);
    EXPECT_EQ(bad.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace zx840
