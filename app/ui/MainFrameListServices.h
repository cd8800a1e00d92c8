#pragma once
// What company list windows need of the main frame and the application, installed
// when the window templates are registered.
#include "companydb/ui/CompanyListServices.h"

class MainFrameListServices : public CompanyListServices {
public:
    QString CurrentScreenName() const override;
    void SetCurrentScreenName(const QString& name) override;
    void ListWindowCountChanged(int openWindows) override;
    bool IsOnline() const override;
    void WakeIntradayThread(bool force) override;
    bool RunIntradayNotice() override;
    int RunWindow(Window window, CQLView& view, int command, const std::vector<int32_t>& ids) override;
    int RunFundamentalChart(CQLView& view, int command, const std::vector<int32_t>& ids, int64_t start,
                            int64_t end) override;
    bool IsLoggedOn() const override;
    void LogOff() override;
    void OnlineStateChanged(bool online) override;
    void SetGVPdfAddress(const QString& address) override;
    void DatasetReloaded() override;
};
