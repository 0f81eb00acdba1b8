// Every error the component raises itself names the module and procedure
// that raised it as its source: the shift operators, the standard
// collection, the icon picture and the icon data, and the per-item
// procedures of ZOR_GEN_2 (a DTMData member that is missing, a referenced
// item without an id, a value a rule cannot compare, a method context that
// is none, an abort method that is no method definition).
#include <gtest/gtest.h>

#include <functional>

#include "hartcomps/model/groups.h"
#include "hartcomps/model/menus.h"
#include "method_support.h"
#include "methods/binary_shift.h"
#include "resources/icons.h"

namespace {

using namespace testing_support;

// The host's model, but with the method context or the items replaced.
class ModelStandIn final : public host::ComponentModel {
public:
    // For each flag, true passes on the real model's answer and false substitutes the replacement,
    // so a case can disturb one of the two and leave the other as it is.
    ModelStandIn(host::ComponentModelPtr model, bool context, bool items)
        : model_(std::move(model)), context_(context), items_(items) {}
    host::ItemCollectionPtr Items() override { return items_ ? model_->Items() : std::make_shared<NoItems>(); }
    host::DiagnosticLogPtr DiagnosticLog() override { return model_->DiagnosticLog(); }
    // The replacement is a bare host::Object: it is not null, so a null check alone does not catch
    // it, but it implements no more specific interface that a caller could ask for.
    host::ObjectPtr GetMethodContext(host::ObjectPtr obj, const std::string& method) override {
        return context_ ? model_->GetMethodContext(obj, method) : std::make_shared<host::Object>();
    }

private:
    // Drops whatever is added and answers null for every id, so a lookup of the abort method finds
    // no item at all.
    struct NoItems final : host::ItemCollection {
        void Add(host::ItemPtr) override {}
        host::ItemPtr Item(host::ItemIdPtr) override { return nullptr; }
    };
    host::ComponentModelPtr model_;
    bool context_;
    bool items_;
};

// The host's kernel, but every collection member it finds is an item without an id.
class KernelWithAnonymousMembers final : public host::Kernel {
public:
    // Keeps the real kernel for everything except MemberNamed, so a procedure runs normally up to
    // the point where it looks up a collection member.
    explicit KernelWithAnonymousMembers(host::KernelPtr kernel) : kernel_(std::move(kernel)) {}
    host::VariableDefPtr GetVariable(host::ItemIdPtr id) override { return kernel_->GetVariable(id); }
    host::ArrayDefPtr GetArray(host::ItemIdPtr id) override { return kernel_->GetArray(id); }
    host::CollectionDefPtr GetCollection(host::ItemIdPtr id) override { return kernel_->GetCollection(id); }
    host::MethodDefPtr GetMethod(host::ItemIdPtr id) override { return kernel_->GetMethod(id); }
    host::ItemPtr ElementAt(host::ArrayDefPtr array, const host::Variant& index) override {
        return kernel_->ElementAt(array, index);
    }
    // Ignores both the collection and the name. The item returned is not null, so the lookup
    // itself counts as successful and the trouble only appears when the item's id is wanted.
    host::ItemPtr MemberNamed(host::CollectionDefPtr, const std::string&) override {
        return std::make_shared<Anonymous>();
    }

private:
    // Has no id and also answers null to each request to view it as a variable, method, array or
    // collection.
    struct Anonymous final : host::Item {
        host::ItemIdPtr ItemId() override { return nullptr; }
        host::VariableDefPtr AsVariable() override { return nullptr; }
        host::MethodDefPtr AsMethod() override { return nullptr; }
        host::ArrayDefPtr AsArray() override { return nullptr; }
        host::CollectionDefPtr AsCollection() override { return nullptr; }
    };
    host::KernelPtr kernel_;
};

// One way to provoke an error: what appears only in failure messages, source is the exact
// "Module.Procedure" text expected, and raise must throw a host::Error.
struct SourceCase {
    const char* what;
    std::string source;
    std::function<void()> raise;
};

TEST(ErrorSources, EachComponentRaisedErrorNamesItsModuleAndProcedure) {
    // Owns the host used by the whole test. The lambdas below capture it and other locals by
    // reference, which holds because they are called before the test body ends.
    MethodRun run("1,ok,ok");
    hartcomps::HostModel& host = *run.host;
    const auto component = host.component;
    // m_set_default answered "Device reset": its epilogue runs m_update_matrix.
    const auto reset_with = [&](const host::ComponentModelPtr& model) {
        // A new method definition is made for each run, so one failing epilogue leaves nothing in
        // the object used by the next.
        host::ObjectPtr obj = host.factory->MakeMethodDef();
        bool in_abort = false;
        component->ExecuteMethodBody(host.kernel, model, "m_set_default", obj, in_abort);
    };
    // The cases run in this order on one shared host, and two of them change it: the DTMData case
    // leaves that collection empty, and the comparison case leaves a text in v_temp_komp_art. A
    // new case that needs either of them intact has to come before those.
    const SourceCase cases[] = {
        {"a shift of a text", "BinaryShift.RShift",
         [] { zorqlt::BinaryShift::RShift(host::Variant::String("x"), 1); }},
        {"a shift by a negative count reports the other operator", "BinaryShift.LShift",
         [] { zorqlt::BinaryShift::RShift(host::Variant::Double(1.5), -1); }},
        {"a key used twice in the standard collection", "Collection.Add",
         [&] {
             const auto collection = component->GetCompilerAttrs();
             collection->Add(host::Variant::Long(1), "key");
             // Keys are compared without regard to letter case, so "KEY" collides with "key" and
             // this second Add raises the error.
             collection->Add(host::Variant::Long(2), "KEY");
         }},
        {"an index outside the standard collection", "Collection.Item",
         [&] { component->GetCompilerAttrs()->Item(1); }},
        {"a pixel outside the icon", "Picture.PixelAt",
         [] { zorqlt::CreateKernelInformation()->DeviceIcon()->PixelAt(48, 0); }},
        {"icon data that are no icon: the operation that wanted the icon", "KernelInformation.DeviceIcon",
         [] { zorqlt::resources::DecodeIcon({}, "KernelInformation.DeviceIcon"); }},
        {"a DTMData member that is missing", "ZOR_GEN_2.__ZOR__connection_menu",
         [&] {
             const auto item = host.Find("DTMData", host::KIND_COLLECTION);
             // The collection is computed before its members are replaced. Computing it sets a
             // member list, so a computation after the replacement could bring the real members
             // back.
             host.EnsureComputed(item);
             // Swaps in an empty list on the definition the host already holds, so the menu
             // procedure finds the collection but not the member it asks for.
             std::dynamic_pointer_cast<hartcomps::CollectionDefImpl>(item->DefinitionObject())->members =
                 std::make_shared<hartcomps::CollectionMemberListImpl>(host.session);
             host::MenuDefPtr obj = std::make_shared<hartcomps::MenuDefImpl>(host.session);
             component->ComputeMenuAttrs(host.kernel, host.model, "__ZOR__connection_menu", obj);
         }},
        {"a referenced member without an item id", "ZOR_GEN_2.read_pv",
         [&] {
             host::CommandDefPtr obj = host.factory->MakeCommandDef();
             // Only the kernel is substituted; the model is the real one. The expected source is
             // the item procedure read_pv, not the kernel that supplied the item.
             component->ComputeCmdAttrs(std::make_shared<KernelWithAnonymousMembers>(host.kernel), host.model,
                                        "read_pv", obj);
         }},
        {"a value a validity rule cannot compare", "ZOR_GEN_2.v_temperature_parameter",
         [&] {
             // The validity rule of v_temperature_parameter depends on this variable, and a text
             // that is no number leaves the rule with nothing it can compare.
             run.Set("v_temp_komp_art", host::Variant::String("none"));
             host::VariableDefPtr obj = host.factory->MakeVariableDef();
             component->ComputeVarValidity(host.kernel, host.model, "v_temperature_parameter", obj);
         }},
        {"a method context that answers neither interface", "ZOR_GEN_2.m_set_default",
         [&] { reset_with(std::make_shared<ModelStandIn>(host.model, false, true)); }},
        {"an abort method that is no method definition: the method whose epilogue runs", "ZOR_GEN_2.m_set_default",
         [&] { reset_with(std::make_shared<ModelStandIn>(host.model, true, false)); }},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const host::Error& e) {
            // The description is added to the message because a wrong source often means that a
            // different error was raised than the one intended.
            EXPECT_EQ(e.Source(), c.source) << c.what << ": " << e.Description();
        }
    }
}

}  // namespace
