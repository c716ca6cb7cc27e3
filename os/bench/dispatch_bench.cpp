// Late binding beside early binding on the generator's test library: an I4 property put
// 10^6 times through IDispatch::Invoke by DISPID and through the interface's table, and a
// name looked up 10^6 times with GetIDsOfNames. Prints the times per call, the ratio of
// Invoke to the table call (target: within 8 and under 1 us) and the lookup's time (target:
// under 200 ns). The three alternate, best of seven rounds each, so a change of
// clock speed meets both sides alike.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "com_testlib.h"

using namespace vxtest;

namespace {

constexpr int kCalls = 1000000;

template <class F>
void Time(double* best, F&& f) {
    auto a = std::chrono::steady_clock::now();
    f();
    auto b = std::chrono::steady_clock::now();
    *best = std::min(*best, std::chrono::duration<double, std::nano>(b - a).count() / kCalls);
}

} // namespace

int main() {
    TestLibRegistered lib;
    Ptr<ITestDefault> ctl = MakeTestControl();
    ITestDefault* d = ctl.get();
    HRESULT failed = S_OK;
    Variant arg = Variant::I4(0);
    DISPID put = DISPID_PROPERTYPUT;
    DispParams params{&arg, &put, 1, 1};
    const OLECHAR* names[] = {u"addAvailability"};
    DISPID id = 0;
    double table = 1e30, invoke = 1e30, lookup = 1e30;
    for (int round = 0; round < 7; ++round) {
        Time(&table, [&] {
            for (int i = 0; i < kCalls; ++i) failed |= d->put_Value(i);
        });
        Time(&invoke, [&] {
            for (int i = 0; i < kCalls; ++i) {
                arg.lVal = i;
                failed |= d->Invoke(ITestDefault_Id::Value, GUID_NULL, 9, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    nullptr, nullptr);
            }
        });
        Time(&lookup, [&] {
            for (int i = 0; i < kCalls; ++i) failed |= d->GetIDsOfNames(GUID_NULL, names, 1, 9, &id);
        });
    }
    int32_t v = 0;
    d->get_Value(&v);
    if (failed != S_OK || v != kCalls - 1 || id != ITestDefault_Id::AddAvailability) {
        fprintf(stderr, "dispatch_bench: a call failed\n");
        return 1;
    }
    double ratio = invoke / table;
    printf("put I4 through the table:  %8.2f ns a call\n", table);
    printf("put I4 through Invoke:     %8.2f ns a call\n", invoke);
    printf("GetIDsOfNames:             %8.2f ns a call\n", lookup);
    printf("Invoke / table: %.2f (target <= 8, Invoke < 1000 ns): %s\n", ratio,
           ratio <= 8 && invoke < 1000 ? "within" : "MISSED");
    printf("lookup: %.2f ns (target < 200 ns): %s\n", lookup, lookup < 200 ? "within" : "MISSED");
    return 0;
}
