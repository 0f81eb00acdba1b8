// The pool of the host's objects: blocks do not overlap, freed blocks serve
// the next object of their size, and the pool lives until the last block and
// its session are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/kernel.h"
#include "hartcomps/model/object_memory.h"
#include "test_support.h"

namespace {

using hartcomps::ObjectMemory;

struct Block {
    void* at;
    size_t size;
};

TEST(ObjectMemoryTest, BlocksOfEverySizeKeepTheirContents) {
    ObjectMemory* memory = ObjectMemory::Create();
    std::vector<Block> blocks;
    // Pooled sizes, the largest pooled size and beyond it, over several chunks.
    for (int round = 0; round < 40; ++round) {
        for (size_t size : {1, 8, 16, 17, 40, 120, 200, 511, 512, 513, 4096}) {
            void* at = memory->Allocate(size, alignof(std::max_align_t));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u);
            std::memset(at, static_cast<int>(blocks.size() & 0xFF), size);
            blocks.push_back({at, size});
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i].at);
        for (size_t b = 0; b < blocks[i].size; ++b) ASSERT_EQ(bytes[b], i & 0xFF) << "block " << i << " overwritten";
    }
    for (const Block& block : blocks) memory->Deallocate(block.at, block.size, alignof(std::max_align_t));
    memory->Drop();
}

#ifndef HARTCOMPS_OBJECTS_UNPOOLED
TEST(ObjectMemoryTest, AFreedBlockServesTheNextObjectOfItsSize) {
    ObjectMemory* memory = ObjectMemory::Create();
    void* first = memory->Allocate(48, 8);
    memory->Deallocate(first, 48, 8);
    EXPECT_EQ(memory->Allocate(40, 8), first);  // same 16-byte class
    void* other = memory->Allocate(48, 8);
    EXPECT_NE(other, first);
    memory->Deallocate(other, 48, 8);
    memory->Deallocate(first, 40, 8);
    memory->Drop();
}
#endif

TEST(ObjectMemoryTest, ThePoolOutlivesItsSessionWhileABlockIsInUse) {
    ObjectMemory* memory = ObjectMemory::Create();
    void* block = memory->Allocate(64, 8);
    memory->Drop();  // the session is gone
    std::memset(block, 0x5A, 64);
    // The pool still serves, and what it serves does not overlap the block in use.
    void* another = memory->Allocate(64, 8);
    ASSERT_NE(another, block);
    std::memset(another, 0xA5, 64);
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t b = 0; b < 64; ++b) ASSERT_EQ(bytes[b], 0x5A) << "byte " << b << " of the block in use overwritten";
    memory->Deallocate(another, 64, 8);
    memory->Deallocate(block, 64, 8);  // the last block frees the pool
}

TEST(ObjectMemoryTest, HostObjectsOutliveTheirHostModel) {
    host::VariableDefPtr variable;
    {
        auto host = testing_support::NewHost();
        host->DeclareAll();
        auto id = host->factory->NewItemId();
        id->Define("v_zellkonstante", host::KIND_VARIABLE);
        variable = host->kernel->GetVariable(id);
    }
    // The definition, its type and its item id are still whole.
    EXPECT_EQ(variable->TypeDef() != nullptr, true);
    EXPECT_EQ(testing_support::KeyCopy(variable->AsItem()->ItemId()).first, "v_zellkonstante");
    variable.reset();  // the objects, then their session, then the pool
}

}  // namespace
