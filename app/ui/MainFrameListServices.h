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
    void DatasetReloaded() override;
};
