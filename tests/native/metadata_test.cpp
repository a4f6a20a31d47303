/*
 * metadata_test.cpp --
 *
 *	Metadata attached to objects and classes through the exported
 *	functions: lazily made tables, replacement and removal releasing the
 *	old value once, kinds told apart by record address, release with the
 *	owner and with the interpreter, and copying through cloneProc. Every
 *	case runs once on an object and once on a class.
 */

#include "fixture.h"
#include <algorithm>
#include <vector>

namespace {

/*
 * Values are plain addresses; the kinds record what they are asked to
 * release and clone.
 */

std::vector<ClientData> released;
int values[8];

ClientData
Value(int i)
{
    return &values[i];
}

void
RecordRelease(ClientData value)
{
    released.push_back(value);
}

ClientData
CloneToNext(ClientData value)
{
    return (int *) value + 1;
}

ClientData
CloneToNothing(ClientData)
{
    return NULL;
}

/*
 * A kind whose deleteProc, on its first value, attaches more to the owner
 * being torn down: a second value of its own kind and one of plainKind.
 */

void	ReleaseAndAttach(ClientData value);
const MetadataType attachingKind = {1, "attaching", ReleaseAndAttach, NULL};
Object *attachOwner;
bool attachToClass;

const MetadataType plainKind = {1, "plain", RecordRelease, NULL};

void
ReleaseAndAttach(ClientData value)
{
    RecordRelease(value);
    if (value != Value(0)) {
	return;
    }
    for (auto [typePtr, i] : {std::pair{&attachingKind, 1},
	    std::pair{&plainKind, 2}}) {
	if (attachToClass) {
	    VESK_FN(Tcl_ClassSetMetadata)(attachOwner->asClass, typePtr,
		    Value(i));
	} else {
	    VESK_FN(Tcl_ObjectSetMetadata)(attachOwner, typePtr, Value(i));
	}
    }
}

const MetadataType twinKind = {1, "plain", RecordRelease, NULL};
const MetadataType cloningKind = {1, "cloning", RecordRelease, CloneToNext};
const MetadataType refusingKind = {1, "refusing", RecordRelease,
    CloneToNothing};

/*
 * The owner under test: a plain object, or a class (its Class record).
 */

class MetadataTest : public VeskTest,
	public ::testing::WithParamInterface<bool> {
protected:
    Object *owner = nullptr;

    void SetUp() override {
	VeskTest::SetUp();
	released.clear();
	owner = NewOwner("::owner");
    }

    bool IsClass() const { return GetParam(); }

    Object *NewOwner(const char *name) {
	Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp,
		IsClass() ? fPtr->classClass : fPtr->objectClass, name, NULL,
		-1, NULL, -1);
	EXPECT_NE(oPtr, nullptr) << Tcl_GetStringResult(interp);
	if (IsClass()) {
	    EXPECT_NE(oPtr->asClass, nullptr);
	}
	return oPtr;
    }

    Tcl_HashTable *Table(Object *oPtr) {
	if (IsClass()) {
	    return oPtr->asClass->metadata;
	}
	return oPtr->extrasPtr == nullptr ? nullptr : oPtr->extrasPtr->metadata;
    }
    ClientData Get(Object *oPtr, const MetadataType *typePtr) {
	return IsClass()
		? VESK_FN(Tcl_ClassGetMetadata)(oPtr->asClass, typePtr)
		: VESK_FN(Tcl_ObjectGetMetadata)(oPtr, typePtr);
    }
    void Set(Object *oPtr, const MetadataType *typePtr, ClientData value) {
	if (IsClass()) {
	    VESK_FN(Tcl_ClassSetMetadata)(oPtr->asClass, typePtr, value);
	} else {
	    VESK_FN(Tcl_ObjectSetMetadata)(oPtr, typePtr, value);
	}
    }
    int ReleasedCount(ClientData value) {
	return (int) std::count(released.begin(), released.end(), value);
    }
};

}

TEST_P(MetadataTest, NoTableUntilFirstValue)
{
    EXPECT_EQ(Get(owner, &plainKind), nullptr);
    Set(owner, &plainKind, NULL);
    EXPECT_EQ(Table(owner), nullptr);

    Set(owner, &plainKind, Value(0));
    ASSERT_NE(Table(owner), nullptr);
    EXPECT_EQ(Get(owner, &plainKind), Value(0));
    EXPECT_EQ(Get(owner, &cloningKind), nullptr);
    EXPECT_TRUE(released.empty());

    /* The other side of an object that is a class has a table of its own. */
    if (IsClass()) {
	EXPECT_TRUE(owner->extrasPtr == nullptr
		|| owner->extrasPtr->metadata == nullptr);
    } else {
	EXPECT_EQ(VESK_FN(Tcl_ClassGetMetadata)(fPtr->objectClass,
		&plainKind), nullptr);
    }
}

TEST_P(MetadataTest, ReplaceAndRemoveReleaseTheOldValueOnce)
{
    Set(owner, &plainKind, Value(0));
    Set(owner, &plainKind, Value(1));
    EXPECT_EQ(released, std::vector<ClientData>{Value(0)});
    EXPECT_EQ(Get(owner, &plainKind), Value(1));

    Set(owner, &plainKind, NULL);
    EXPECT_EQ(released, (std::vector<ClientData>{Value(0), Value(1)}));
    EXPECT_EQ(Get(owner, &plainKind), nullptr);
    ASSERT_NE(Table(owner), nullptr);
    EXPECT_EQ(Table(owner)->numEntries, 0);

    /* Removing what is not there does nothing. */
    Set(owner, &plainKind, NULL);
    EXPECT_EQ(released.size(), 2u);
}

TEST_P(MetadataTest, SettingTheAttachedValueAgainKeepsIt)
{
    Set(owner, &plainKind, Value(0));
    Set(owner, &plainKind, Value(0));
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(Get(owner, &plainKind), Value(0));

    Eval("rename ::owner {}");
    EXPECT_EQ(released, std::vector<ClientData>{Value(0)});
}

TEST_P(MetadataTest, IdenticalRecordsAreDifferentKinds)
{
    Set(owner, &plainKind, Value(0));
    Set(owner, &twinKind, Value(1));
    EXPECT_EQ(Get(owner, &plainKind), Value(0));
    EXPECT_EQ(Get(owner, &twinKind), Value(1));

    Set(owner, &plainKind, NULL);
    EXPECT_EQ(released, std::vector<ClientData>{Value(0)});
    EXPECT_EQ(Get(owner, &twinKind), Value(1));
}

TEST_P(MetadataTest, DestroyingTheOwnerReleasesEachValueOnce)
{
    Set(owner, &plainKind, Value(0));
    Set(owner, &twinKind, Value(1));
    Set(owner, &cloningKind, Value(2));
    Set(owner, &refusingKind, Value(3));

    Eval("rename ::owner {}");
    ASSERT_EQ(released.size(), 4u);
    for (int i = 0; i < 4; i++) {
	EXPECT_EQ(ReleasedCount(Value(i)), 1) << i;
    }
}

TEST_P(MetadataTest, ValuesAttachedDuringTeardownAreReleasedOnce)
{
    attachOwner = owner;
    attachToClass = IsClass();
    Set(owner, &attachingKind, Value(0));
    Set(owner, &twinKind, Value(3));

    Eval("rename ::owner {}");
    ASSERT_EQ(released.size(), 4u);
    for (int i = 0; i < 4; i++) {
	EXPECT_EQ(ReleasedCount(Value(i)), 1) << i;
    }
}

TEST_P(MetadataTest, DeletingTheInterpreterReleasesValues)
{
    Set(owner, &plainKind, Value(0));
    Set(NewOwner("::other"), &twinKind, Value(1));

    Tcl_DeleteInterp(interp);
    interp = nullptr;
    EXPECT_EQ(ReleasedCount(Value(0)), 1);
    EXPECT_EQ(ReleasedCount(Value(1)), 1);
    EXPECT_EQ(released.size(), 2u);
}

TEST_P(MetadataTest, CopyTakesOnlyKindsThatClone)
{
    Set(owner, &plainKind, Value(0));
    Set(owner, &cloningKind, Value(2));
    Set(owner, &refusingKind, Value(4));
    if (IsClass()) {
	/* A class is an object too: both of its tables are copied. */
	VESK_FN(Tcl_ObjectSetMetadata)(owner, &cloningKind, Value(5));
    }

    Object *copyPtr = VESK_FN(Tcl_CopyObjectInstance)(interp, owner,
	    "::copy", NULL);
    ASSERT_NE(copyPtr, nullptr) << Tcl_GetStringResult(interp);

    EXPECT_EQ(Get(copyPtr, &plainKind), nullptr);
    EXPECT_EQ(Get(copyPtr, &cloningKind), Value(3));
    EXPECT_EQ(Get(copyPtr, &refusingKind), nullptr);
    ASSERT_NE(Table(copyPtr), nullptr);
    EXPECT_EQ(Table(copyPtr)->numEntries, 1);
    EXPECT_EQ(Get(owner, &cloningKind), Value(2));
    if (IsClass()) {
	EXPECT_EQ(VESK_FN(Tcl_ObjectGetMetadata)(copyPtr, &cloningKind),
		Value(6));
    }
    EXPECT_TRUE(released.empty());

    Eval("rename ::copy {}");
    EXPECT_EQ(ReleasedCount(Value(3)), 1);
    EXPECT_EQ(ReleasedCount(Value(6)), IsClass() ? 1 : 0);
    EXPECT_EQ(released.size(), IsClass() ? 2u : 1u);
}

TEST_P(MetadataTest, CopyOfAnOwnerWithoutValuesHasNoTable)
{
    Object *copyPtr = VESK_FN(Tcl_CopyObjectInstance)(interp, owner,
	    "::copy", NULL);
    ASSERT_NE(copyPtr, nullptr) << Tcl_GetStringResult(interp);
    EXPECT_EQ(Table(copyPtr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Owners, MetadataTest, ::testing::Bool(),
	[](const ::testing::TestParamInfo<bool> &info) {
	    return std::string(info.param ? "Class" : "Object");
	});
