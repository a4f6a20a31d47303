/*
 * copy_test.cpp --
 *
 *	What Tcl_CopyObjectInstance does with the records that scripts cannot
 *	see: the client data of native method types (cloned, shared or the
 *	method left out), the visibility bits carried over, the object flags
 *	masked, and the class part of a class copy.
 */

#include "fixture.h"
#include <string>
#include <vector>

namespace {

int noCall(ClientData, Tcl_Interp *, ObjectContext *, int, Tcl_Obj *const *)
{
    return TCL_OK;
}

// Incremented by both clone procedures below, the refusing one included. It is a global, so SetUp
// zeroes it before each test.
int cloneCalls;
// Only the address counts: a copied method whose client data points here went through
// CloneToOther, while one pointing at sourceData kept the original pointer.
int clonedData;

int
CloneToOther(ClientData, ClientData *newPtr)
{
    cloneCalls++;
    *newPtr = &clonedData;
    return TCL_OK;
}

// Counts its call and stores a pointer before failing, so a copy that used the pointer despite
// TCL_ERROR would show up as a method record in the table.
int
RefuseClone(ClientData, ClientData *newPtr)
{
    cloneCalls++;
    *newPtr = &clonedData;	/* Must be ignored. */
    return TCL_ERROR;
}

// The last field is the clone procedure. With NULL there, the copy is expected to carry the same
// client data pointer as the source method.
const MethodType sharingType = {1, "sharing", noCall, NULL, NULL};
const MethodType cloningType = {1, "cloning", noCall, NULL, CloneToOther};
const MethodType refusingType = {1, "refusing", noCall, NULL, RefuseClone};

class CopyTest : public VeskTest {
protected:
    int sourceData = 0;

    void SetUp() override {
	VeskTest::SetUp();
	cloneCalls = 0;
    }

    // Returns a name value with a reference held until TearDown, so it stays valid whatever the
    // method tables do with theirs.
    Tcl_Obj *Name(const char *name) {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
	names.push_back(nameObj);
	Tcl_IncrRefCount(nameObj);
	return nameObj;
    }
    void TearDown() override {
	for (Tcl_Obj *nameObj : names) {
	    Tcl_DecrRefCount(nameObj);
	}
	VeskTest::TearDown();
    }
    // Looks a method up with a fresh name value, so the match rests on the string and not on the
    // value's address. Returns NULL when the table has no such entry.
    Method *Find(Tcl_HashTable *tablePtr, const char *name) {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(nameObj);
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(tablePtr, (char *) nameObj);
	Tcl_DecrRefCount(nameObj);
	return (hPtr == NULL) ? NULL : (Method *) Tcl_GetHashValue(hPtr);
    }
    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value. Callers therefore assert the pointer again before they follow it.
    Object *Copy(Object *oPtr, const char *name) {
	Object *copyPtr = VESK_FN(Tcl_CopyObjectInstance)(interp, oPtr, name,
		NULL);
	EXPECT_NE(copyPtr, nullptr) << Tcl_GetStringResult(interp);
	return copyPtr;
    }

private:
    std::vector<Tcl_Obj *> names;
};

}

TEST_F(CopyTest, MethodsOfNativeTypesAndTheirVisibility)
{
    // In the isPublic column only the lowest bit leads to METHOD_PUBLIC: 1 and 3 give the flag, 2
    // and 0 give no flags.
    struct {
	const char *name;
	int isPublic;
	const MethodType *typePtr;
	bool copied;
	bool shared;
	int flags;
    } cases[] = {
	{"shared", 1, &sharingType, true, true, METHOD_PUBLIC},
	{"cloned", 1, &cloningType, true, false, METHOD_PUBLIC},
	{"refused", 1, &refusingType, false, false, 0},
	{"privatePublic", 3, &sharingType, true, true, METHOD_PUBLIC},
	{"privateOnly", 2, &sharingType, true, true, 0},
	{"hidden", 0, &cloningType, true, false, 0},
	{"visibilityOnly", 1, NULL, true, false, METHOD_PUBLIC},
    };
    Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp, fPtr->objectClass,
	    "::src", NULL, -1, NULL, -1);
    ASSERT_NE(oPtr, nullptr);
    for (const auto &c : cases) {
	VESK_FN(Tcl_NewMethod)(interp, oPtr, Name(c.name), c.isPublic,
		c.typePtr, c.typePtr == NULL ? NULL : &sourceData);
    }

    Object *copyPtr = Copy(oPtr, "::copy");
    ASSERT_NE(copyPtr, nullptr);
    // The methods "cloned", "refused" and "hidden" have a clone procedure, hence 3. A refusal
    // still counts as a call.
    EXPECT_EQ(cloneCalls, 3);
    for (const auto &c : cases) {
	SCOPED_TRACE(c.name);
	Method *mPtr = Find(copyPtr->methods, c.name);

	// A refused clone drops just that method: the copy as a whole succeeds and the name has no
	// entry.
	if (!c.copied) {
	    EXPECT_EQ(mPtr, nullptr);
	    continue;
	}
	ASSERT_NE(mPtr, nullptr);
	EXPECT_EQ(mPtr->type, c.typePtr);
	EXPECT_EQ(mPtr->flags, c.flags);
	EXPECT_EQ(mPtr->declaringObject, copyPtr);
	// The NULL type is tested first because "visibilityOnly" also has shared set to false, yet it
	// must carry no client data at all.
	EXPECT_EQ(mPtr->clientData, c.typePtr == NULL ? NULL
		: c.shared ? (ClientData) &sourceData : (ClientData) &clonedData);
	EXPECT_NE(mPtr, Find(oPtr->methods, c.name));
    }
    // Seven methods were defined and six arrive; the difference is "refused".
    EXPECT_EQ(copyPtr->methods->numEntries,
	    oPtr->methods->numEntries - 1);
}

TEST_F(CopyTest, FlagsLoseTheStateBits)
{
    Object *oPtr = ObjectNamed("::ka::object");
    ASSERT_NE(oPtr, nullptr);
    ASSERT_EQ(oPtr->flags & OBJ_IS_ROOT, OBJ_IS_ROOT);

    // The bit is set by hand to imitate a copy made while a filter runs. It is cleared before any
    // assertion can leave the test, so the root object does not stay marked.
    oPtr->flags |= OBJ_IN_FILTER;
    Object *copyPtr = Copy(oPtr, "::rootCopy");
    oPtr->flags &= ~OBJ_IN_FILTER;
    ASSERT_NE(copyPtr, nullptr);
    EXPECT_EQ(copyPtr->flags, 0);
    EXPECT_EQ(VESK_FN(Tcl_ObjectDeleted)(copyPtr), 0);
}

TEST_F(CopyTest, ClassPartOfAClassCopy)
{
    Eval("::ka::class create ::Base; ::ka::class create ::Mix;"
	    "::ka::class create ::C {superclass ::Base; mixin ::Mix;"
	    " filter f}");
    Class *clsPtr = ObjectNamed("::C")->asClass;
    ASSERT_NE(clsPtr, nullptr);
    // Set directly in the class record, with a NULL name. The two types differ on purpose: the
    // constructor takes the cloning path and the destructor the sharing one.
    clsPtr->constructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, NULL,
	    0, &cloningType, &sourceData);
    clsPtr->destructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, NULL,
	    0, &sharingType, &sourceData);

    Object *copyPtr = Copy(clsPtr->object, "::D");
    ASSERT_NE(copyPtr, nullptr);
    Class *cls2Ptr = copyPtr->asClass;
    ASSERT_NE(cls2Ptr, nullptr);
    EXPECT_EQ(copyPtr->selfClass, clsPtr->object->selfClass);
    EXPECT_EQ(cls2Ptr->flags, clsPtr->flags);

    ASSERT_EQ(cls2Ptr->numSuperclasses, 1);
    EXPECT_EQ(cls2Ptr->superclasses[0], clsPtr->superclasses[0]);
    // The copy has an array of its own holding the same class pointers, so changing one class's
    // list cannot alter the other's.
    EXPECT_NE(cls2Ptr->superclasses, clsPtr->superclasses);
    ASSERT_EQ(cls2Ptr->numMixins, 1);
    EXPECT_EQ(cls2Ptr->mixins[0], clsPtr->mixins[0]);
    ASSERT_EQ(cls2Ptr->numFilters, 1);
    EXPECT_EQ(cls2Ptr->filters[0], clsPtr->filters[0]);
    // The filter name is one value shared by both classes, so the count of 2 fits one reference
    // from each filter array.
    EXPECT_EQ(clsPtr->filters[0]->refCount, 2);

    /* Nameless copies of the constructor and destructor, in no table. */
    ASSERT_NE(cls2Ptr->constructor, nullptr);
    EXPECT_EQ(cls2Ptr->constructor->name, nullptr);
    EXPECT_EQ(cls2Ptr->constructor->declaringClass, cls2Ptr);
    EXPECT_EQ(cls2Ptr->constructor->clientData, (ClientData) &clonedData);
    ASSERT_NE(cls2Ptr->destructor, nullptr);
    EXPECT_NE(cls2Ptr->destructor, clsPtr->destructor);
    EXPECT_EQ(cls2Ptr->destructor->clientData, (ClientData) &sourceData);
    EXPECT_EQ(cls2Ptr->methods.numEntries, 0);

    Class *mixPtr = ObjectNamed("::Mix")->asClass;
    // The back-links must be extended too: ::C was entered first when it was defined, and the copy
    // is appended at index 1.
    ASSERT_EQ(mixPtr->numMixinUsers, 2);
    EXPECT_EQ(mixPtr->mixinUsers[1], cls2Ptr);
}
