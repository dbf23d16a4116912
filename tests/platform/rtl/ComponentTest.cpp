// Components: owner and state.

#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

namespace {

// Records whether csLoading was still set when Loaded ran, and how often Loaded was called, so the
// test can check the flag before and after the base Loaded.
class LoadingComponent : public TComponent {
  public:
    using TComponent::TComponent;
    void Loaded() override
    {
        // Read before calling TComponent::Loaded, because after that the test sees csLoading
        // cleared.
        loadingWhenCalled = ComponentState().Contains(csLoading);
        TComponent::Loaded();
        ++loadedCalls;
    }
    bool loadingWhenCalled = false;
    int loadedCalls = 0;
};

} // namespace

TEST(Component, KnowsItsOwnerWithoutOwningIt)
{
    TComponent form(nullptr);
    {
        // The owner is only recorded: destroying the child leaves the form in place, and a
        // component created with nullptr reports nullptr as its Owner.
        TComponent child(&form);
        EXPECT_EQ(child.Owner(), &form);
    }  // the child goes; the owner is untouched
    EXPECT_EQ(form.Owner(), nullptr);
}

TEST(Component, LoadingLastsFromBeginLoadingToLoaded)
{
    LoadingComponent component(nullptr);
    EXPECT_FALSE(component.ComponentState().Contains(csLoading));
    component.BeginLoading();
    EXPECT_TRUE(component.ComponentState().Contains(csLoading));
    component.Loaded();
    EXPECT_TRUE(component.loadingWhenCalled);
    EXPECT_EQ(component.loadedCalls, 1);
    EXPECT_FALSE(component.ComponentState().Contains(csLoading));
}

TEST(Component, DesigningIsIndependentOfLoading)
{
    TComponent component(nullptr);
    // csDesigning is a separate flag: BeginLoading and Loaded change only csLoading.
    component.SetDesigning(true);
    component.BeginLoading();
    EXPECT_TRUE(component.ComponentState().Contains(csDesigning));
    component.Loaded();
    EXPECT_TRUE(component.ComponentState().Contains(csDesigning));
    EXPECT_FALSE(component.ComponentState().Contains(csLoading));
    component.SetDesigning(false);
    EXPECT_FALSE(component.ComponentState().Contains(csDesigning));
}

TEST(Component, AssignByDefaultRaisesAConvertError)
{
    // The default Assign always throws EConvertError naming both classes, or "nil" for a null
    // source; what() returns the same text as Message.
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TComponent to a TComponent");
    }
    try {
        a.Assign(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a nil to a TComponent");
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComponent");
    }
}
