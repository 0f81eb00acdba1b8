// The host library's factory: every object the component creates comes from
// here, counted as a host call and traced as "new TypeDef#7".
#pragma once

#include "host/contract.h"
#include "hartcomps/model/session.h"
#include "hartcomps/model/value_store.h"

namespace hartcomps {

class FactoryImpl final : public host::Factory {
public:
    FactoryImpl(SessionPtr session, ValueStorePtr values) : session_(std::move(session)), values_(std::move(values)) {}

    host::ItemIdPtr NewItemId() override;
    host::ItemIdListPtr NewItemIdList() override;
    host::VariableDefPtr NewVariableDef() override;
    host::TypeDefPtr NewTypeDef() override;
    host::EnumValuePtr NewEnumValue() override;
    host::BitEnumValuePtr NewBitEnumValue() override;
    host::StatusClassSetPtr NewStatusClassSet() override;
    host::OutputClassListPtr NewOutputClassList() override;
    host::OutputClassPtr NewOutputClass() override;
    host::IndexValueListPtr NewIndexValueList() override;
    host::CommandDefPtr NewCommandDef() override;
    host::TransactionPtr NewTransaction() override;
    host::DataItemPtr NewDataItem() override;
    host::DataItemListPtr NewDataItemList() override;
    host::ResponseCodePtr NewResponseCode() override;
    host::ResponseCodeListPtr NewResponseCodeList() override;
    host::MenuDefPtr NewMenuDef() override;
    host::MenuItemPtr NewMenuItem() override;
    host::MenuItemListPtr NewMenuItemList() override;
    host::MethodDefPtr NewMethodDef() override;
    host::RelationDefPtr NewRelationDef() override;
    host::UnitRelationDefPtr NewUnitRelationDef() override;
    host::RelationItemListPtr NewRelationItemList() override;
    host::ArrayDefPtr NewArrayDef() override;
    host::ArrayElementPtr NewArrayElement() override;
    host::ArrayElementListPtr NewArrayElementList() override;
    host::CollectionDefPtr NewCollectionDef() override;
    host::CollectionMemberPtr NewCollectionMember() override;
    host::CollectionMemberListPtr NewCollectionMemberList() override;
    host::ByteBufferPtr NewByteBuffer() override;

    // Host side, untraced: definitions as the host itself makes them.
    std::shared_ptr<host::VariableDef> MakeVariableDef() const;
    std::shared_ptr<host::CommandDef> MakeCommandDef() const;
    std::shared_ptr<host::MethodDef> MakeMethodDef() const;

private:
    // Counts the creation as a host call and writes "new X#n".
    template <class T>
    std::shared_ptr<T> Created(std::shared_ptr<T> object);
    // Counts the factory call `operation` ("NewTypeDef") making an `interface_name`.
    void Creating(const char* interface_name, const char* operation) {
        if (session_->CountCall() && session_->MustFail()) [[unlikely]] Fail(interface_name, operation);
    }
    // The injected failure of the call, written to the trace when it records.
    [[noreturn]] void Fail(const char* interface_name, const char* operation) const;

    SessionPtr session_;
    ValueStorePtr values_;
};

}  // namespace hartcomps
