// A presenter that answers boxes and dialogs from a script and records what was asked.
#pragma once
#include "app.h"
#include <QStringList>
#include <deque>

struct RecordingPresenter : plat::Presenter {
    struct Box { QString text, caption; int flags; };
    std::vector<Box> boxes;            // MessageBox calls
    QStringList messages;              // ShowMessage calls
    QStringList exceptions;            // ShowException calls
    std::deque<int> boxAnswers;        // answers for MessageBox (default IDOK / IDYES)
    std::deque<QString> openAnswers, saveAnswers;  // "" = cancel
    std::vector<plat::FileDialogRequest> openRequests, saveRequests;
    std::deque<QFont> fontAnswers;     // none left = cancel
    std::function<void()> onBox;       // runs inside each MessageBox (a modal box pumps events)

    RecordingPresenter() { plat::SetPresenter(this); }
    ~RecordingPresenter() override { plat::SetPresenter(nullptr); }

    int MessageBox(const QString& text, const QString& caption, int flags) override {
        boxes.push_back({text, caption, flags});
        if (onBox) onBox();
        if (!boxAnswers.empty()) { int a = boxAnswers.front(); boxAnswers.pop_front(); return a; }
        return (flags & 0xF) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowException(const QString& message) override { exceptions << message; }
    QString OpenFile(const plat::FileDialogRequest& r) override {
        openRequests.push_back(r);
        if (openAnswers.empty()) return {};
        QString a = openAnswers.front(); openAnswers.pop_front(); return a;
    }
    QString SaveFile(const plat::FileDialogRequest& r) override {
        saveRequests.push_back(r);
        if (saveAnswers.empty()) return {};
        QString a = saveAnswers.front(); saveAnswers.pop_front(); return a;
    }
    bool ChooseFont(QFont& f) override {
        if (fontAnswers.empty()) return false;
        f = fontAnswers.front(); fontAnswers.pop_front(); return true;
    }
};
