#pragma once
// The seven replication callbacks of a table-owning system, as its owner's
// pointer member carries them: the system's own framed members (when its
// type replicates any), then the table stream (when the row type does).
// After a read or a diff every row passes its type's check, then the
// system's post-read step runs (when it has one and the stream is still
// good), then the size check.
#include <type_traits>

#include "gameplay/table.h"
#include "gameplay/table_stream.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

// The count of a row's id array (declared right after it), in 32 bits
// whatever its width, with the array's capacity as its declared range.
consteval bind::FormatDesc GameplayCountFormat(s32 capacity) {
    bind::FormatDesc f = bind::DataFormatVarArrayHeader(32);
    f.extra.irange = {0, capacity};
    return f;
}

// What a stream brought into a system's rows (ids, enumerations, counts
// inside arrays) is checked here before anything uses it; each system fills
// its own. False flags the stream, and the caller restores its backup.
template <class System>
struct TableRowCheck {
    static bool Check(BitStreamBase&, System&) { return true; }
};

namespace internal {
constexpr bool TypeReplicates(const bind::TypeBinding* type) {
    return type && (type->replicatedElementCount != 0 || type->replicatedSubObjectCount != 0);
}
template <class Component>
constexpr bool DefaultRowRefused() {
    if constexpr (bind::Reflected<Component>)
        return bind::internal::kRefuseDefault<Component>;
    else
        return false;
}
// The property grid of a system: its members, "Size", and one "Data" node
// per enabled row labelled with the slot index.
void DrawTablePropertyGrid(const char* label, void* system, const bind::TypeBinding* systemType, u32 size,
                           const MaskedArrayBase& base, const u8* rows, u32 stride, const bind::TypeBinding* rowType,
                           bool editable);
}  // namespace internal

template <class Component, class Id, class System>
struct TableReplicationCallbacks {
    using TableType = Table<Component, Id, System>;

    static TableType& TableOf(void* object) { return *static_cast<System*>(object); }
    static const TableType& TableOf(const void* object) { return *static_cast<const System*>(object); }
    static const bind::TypeBinding* SystemType() { return internal::TableTypeRecord<System>(); }
    static const bind::TypeBinding* RowType() { return internal::TableTypeRecord<Component>(); }
    static TableNewRow NewRow(const bind::TypeBinding& rowType) {
        return TableBase::NewRowOf(rowType, internal::DefaultRowRefused<Component>(), kTableZeroRowMend<Component>);
    }

    static void Serialize(BitStream<1>& out, const void* object) {
        const TableType& t = TableOf(object);
        t.ValidateSize();
        if (internal::TypeReplicates(t.OwnerType())) SerializeObjectFramed(out, object, *t.OwnerType());
        if (internal::TypeReplicates(t.ComponentTypeRecord()))
            TableBase::SerializeTable(out, MaskedArrayIteratorBase(t.Capacity(), t.Base().Masks()), t.Count(),
                                      t.Capacity(), sizeof(Component), t.Rows(), *t.ComponentTypeRecord());
    }

    static void Deserialize(BitStream<0>& in, void* object) {
        TableType& t = TableOf(object);
        Scope scratch(TableBase::ReadScratch(t.Capacity()), "tableRead");
        if (internal::TypeReplicates(t.OwnerType())) DeserializeObjectFramed(in, object, *t.OwnerType());
        if (internal::TypeReplicates(t.ComponentTypeRecord())) {
            u32 size = t.Count();
            TableBase::DeserializeTable(scratch, in, t.Base(), size, t.Capacity(), sizeof(Component), t.Rows(),
                                        *t.ComponentTypeRecord(), NewRow(*t.ComponentTypeRecord()));
            t.SetCount(size);
        }
        AfterRead(in, object);
    }

    static void Skip(BitStream<0>& in) {
        if (internal::TypeReplicates(SystemType())) SkipSerializedObjectFramed(in, *SystemType());
        if (internal::TypeReplicates(RowType())) TableBase::SkipSerializedTable(in, *RowType());
    }

    static bool MakeDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b) {
        bool differs = false;
        if (internal::TypeReplicates(SystemType()))
            differs = WriteSerializedObjectDiffFramed(scope, out, a, b, *SystemType());
        if (internal::TypeReplicates(RowType()))
            differs = TableBase::WriteSerializedTableDiff(scope, out, a, b, *RowType(), NewRow(*RowType())) || differs;
        return differs;
    }

    static void ApplyDiff(Scope& scope, BitStream<0>& in, void* object) {
        TableType& t = TableOf(object);
        if (internal::TypeReplicates(t.OwnerType())) ApplySerializedObjectDiffFramed(scope, in, object, *t.OwnerType());
        if (internal::TypeReplicates(t.ComponentTypeRecord())) {
            const int size =
                TableBase::ApplySerializedTableDiff(scope, in, t.Base(), t.Capacity(), sizeof(Component), t.Rows(),
                                                    *t.ComponentTypeRecord(), NewRow(*t.ComponentTypeRecord()));
            if (size >= 0) t.SetCount(static_cast<u32>(size));
        }
        AfterRead(in, object);
    }

    // True when the table parts agree; differences inside rows or the
    // system's members flag a.
    static bool Validate(Scope& scope, BitStream<0>& a, BitStream<0>& b) {
        if (internal::TypeReplicates(SystemType())) ValidateSerializedObjectFramed(scope, a, b, *SystemType());
        if (internal::TypeReplicates(RowType())) return TableBase::ValidateSerializedTable(scope, a, b, *RowType());
        return true;
    }
    // The record's form has no result: tables that disagree flag a.
    static void ValidateMember(Scope& scope, BitStream<0>& a, BitStream<0>& b) {
        if (!Validate(scope, a, b)) a.SetError();
    }

    static void DrawPropertyGrid(void* object, const bind::DataBinding& member, bool editable) {
        TableType& t = TableOf(object);
        internal::DrawTablePropertyGrid(member.name, object, SystemType(), t.Count(), t.Base(),
                                        reinterpret_cast<const u8*>(t.Rows()), sizeof(Component), RowType(), editable);
    }

    static constexpr bind::CustomCallbacks kCallbacks = {
        &Serialize, &Deserialize, &Skip, &MakeDiff, &ApplyDiff, &ValidateMember, &DrawPropertyGrid};

private:
    static void AfterRead(BitStream<0>& in, void* object) {
        System& system = *static_cast<System*>(object);
        if (!TableRowCheck<System>::Check(in, system)) in.SetError();
        if constexpr (requires { system.PostDeserializeTable(); }) {
            // A flagged stream is restored from a backup, which runs it again.
            if (!in.error) system.PostDeserializeTable();
        }
        TableOf(object).ValidateSize();
    }
};

}  // namespace tavik
