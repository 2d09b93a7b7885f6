#pragma once
// The worker behind TGraphM::SaveData: writes one table on a thread of its own and reports back
// on the graph's thread. Cancelled and joined when replaced or destroyed. The progress dialog
// closes when the writing ends, however it ends; a cancelled table leaves no file.
#include "GraphicsM.h"
#include "graph_export.h"

#include <atomic>
#include <memory>
#include <thread>

class QProgressDialog;
class QTimer;

class TGraphM::ExportJob {
public:
    ExportJob(TGraphM* graph, ExportTable table, const QString& path);
    ~ExportJob();
    bool running() const { return running_; }

private:
    TGraphM* graph_;
    void CloseDialog();

    // cancelled_: stop writing (the user's cancel, or the job going); abandoned_: the job is
    // going, nothing of it may be touched any more.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> permille_ = std::make_shared<std::atomic<int>>(0);
    QProgressDialog* dialog_ = nullptr;
    QTimer* poll_ = nullptr; // feeds the dialog the progress; setValue(0) would bring it back
    bool running_ = true;
    std::thread worker_;
};
