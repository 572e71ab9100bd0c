/*
 * Passes promotion requests to the SDK facade, which is held by plain pointer and must outlive the
 * module.
 */
#include "shell/home/DashboardModule.h"

#include "pipeline/KolvaneSdk.h"
#include "pipeline/PromotionsAPI.h"

namespace lumidor {

DashboardModule::DashboardModule() : kolSdk_(&KolvaneSdk::sharedInstance()) {}

DashboardModule::DashboardModule(KolvaneSdk& kolSdk) : kolSdk_(&kolSdk) {}

void DashboardModule::promotions(Completion completion) { kolSdk_->promotionsAPI()->all(std::move(completion)); }

}  // namespace lumidor
