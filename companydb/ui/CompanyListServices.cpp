/*
 * Keeps one program-wide pointer to the services in use and falls back to a default object, built
 * on first use, while that pointer is null.
 */
#include "companydb/ui/CompanyListServices.h"

namespace {
CompanyListServices& Defaults()
{
    static CompanyListServices defaults;
    return defaults;
}
CompanyListServices* g_services = nullptr;
} // namespace

CompanyListServices& ListServices()
{
    return g_services ? *g_services : Defaults();
}

CompanyListServices* InstallListServices(CompanyListServices* services)
{
    CompanyListServices* previous = g_services;
    g_services = services;
    return previous;
}
