/*
 * methods_test.cpp --
 *
 *	Method records through the exported interface: creation and in-place
 *	redefinition of per-object and class methods, visibility bits, the
 *	accessors, the deferred final free and the core-method type.
 */

#include "recording_method.h"

namespace {

using namespace recording;

/*
 * The two creation functions, driven alike: a per-object method on the root
 * class object, or a class method of the root class.
 */

enum class Owner { Object, Class };

class MethodsTest : public RecordingTest {
protected:
    Tcl_HashTable *
    TableOf(Owner owner)
    {
	return owner == Owner::Object ? classObj->methods
		: &fPtr->classClass->methods;
    }

    Method *
    Create(Owner owner, Tcl_Obj *nameObj, int isPublic,
	    const MethodType *typePtr, ClientData clientData)
    {
	if (owner == Owner::Object) {
	    return VESK_FN(Tcl_NewMethod)(interp, classObj, nameObj, isPublic,
		    typePtr, clientData);
	}
	return VESK_FN(Tcl_NewClassMethod)(interp, fPtr->classClass, nameObj,
		isPublic, typePtr, clientData);
    }

    /*
     * The epoch the owner's methods advance, and the one they must not.
     */

    int
    OwnEpoch(Owner owner)
    {
	return owner == Owner::Object ? classObj->epoch : fPtr->epoch;
    }

    int
    OtherEpoch(Owner owner)
    {
	return owner == Owner::Object ? fPtr->epoch : classObj->epoch;
    }

    Method *
    Filed(Owner owner, const char *name)
    {
	Tcl_Obj *key = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(key);
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(TableOf(owner), (char *) key);
	Tcl_DecrRefCount(key);
	return hPtr ? (Method *) Tcl_GetHashValue(hPtr) : nullptr;
    }

    void
    ExpectDeclarer(Owner owner, Method *mPtr)
    {
	if (owner == Owner::Object) {
	    EXPECT_EQ(VESK_FN(Tcl_MethodDeclarerObject)(mPtr), classObj);
	    EXPECT_EQ(VESK_FN(Tcl_MethodDeclarerClass)(mPtr), nullptr);
	} else {
	    EXPECT_EQ(VESK_FN(Tcl_MethodDeclarerObject)(mPtr), nullptr);
	    EXPECT_EQ(VESK_FN(Tcl_MethodDeclarerClass)(mPtr),
		    fPtr->classClass);
	}
    }
};

const Owner owners[] = { Owner::Object, Owner::Class };

TEST_F(MethodsTest, CreationFilesRecordUnderItsName)
{
    for (Owner owner : owners) {
	SCOPED_TRACE(owner == Owner::Object ? "per-object" : "class");
	Tcl_Obj *nameObj = Tcl_NewStringObj("fresh", -1);
	Tcl_IncrRefCount(nameObj);
	int own = OwnEpoch(owner), other = OtherEpoch(owner);
	RecordingMethod *rmPtr = NewData("fresh");

	Method *mPtr = Create(owner, nameObj, 1, &recordingMethodType, rmPtr);

	ASSERT_NE(mPtr, nullptr);
	EXPECT_EQ(Filed(owner, "fresh"), mPtr);
	EXPECT_EQ(VESK_FN(Tcl_MethodName)(mPtr), nameObj);
	/* Ours, the table key's and the record's. */
	EXPECT_EQ(nameObj->refCount, 3);
	EXPECT_EQ(mPtr->type, &recordingMethodType);
	EXPECT_EQ(mPtr->clientData, (ClientData) rmPtr);
	ExpectDeclarer(owner, mPtr);
	EXPECT_EQ(OwnEpoch(owner), own + 1);
	EXPECT_EQ(OtherEpoch(owner), other);
	EXPECT_EQ(rmPtr->deletions, 0);
	Tcl_DecrRefCount(nameObj);
    }
}

TEST_F(MethodsTest, RedefinitionKeepsRecordAndDeletesOldDataOnce)
{
    for (Owner owner : owners) {
	SCOPED_TRACE(owner == Owner::Object ? "per-object" : "class");
	Tcl_Obj *firstName = Tcl_NewStringObj("twice", -1);
	Tcl_Obj *secondName = Tcl_NewStringObj("twice", -1);
	Tcl_IncrRefCount(firstName);
	Tcl_IncrRefCount(secondName);
	RecordingMethod *oldData = NewData("old");
	RecordingMethod *newData = NewData("new");

	Method *first = Create(owner, firstName, 1, &recordingMethodType,
		oldData);
	int epoch = OwnEpoch(owner);
	Method *second = Create(owner, secondName, 2, &otherMethodType,
		newData);

	EXPECT_EQ(second, first);
	EXPECT_EQ(Filed(owner, "twice"), first);
	EXPECT_EQ(oldData->deletions, 1);
	EXPECT_EQ(newData->deletions, 0);
	EXPECT_EQ(first->name, firstName);
	EXPECT_EQ(secondName->refCount, 1);	/* only served as the key */
	EXPECT_EQ(first->type, &otherMethodType);
	EXPECT_EQ(first->clientData, (ClientData) newData);
	EXPECT_EQ(first->flags, METHOD_PRIVATE);
	ExpectDeclarer(owner, first);
	EXPECT_EQ(OwnEpoch(owner), epoch + 1);

	/*
	 * Re-registering the same data deletes it all the same; turning the
	 * record into a visibility-only one and back deletes nothing more.
	 */

	Create(owner, firstName, 1, &otherMethodType, newData);
	EXPECT_EQ(newData->deletions, 1);
	Create(owner, firstName, 0, nullptr, nullptr);
	EXPECT_EQ(newData->deletions, 2);
	Create(owner, firstName, 1, &recordingMethodType, newData);
	EXPECT_EQ(newData->deletions, 2);
	EXPECT_EQ(OwnEpoch(owner), epoch + 4);
	EXPECT_EQ(oldData->deletions, 1);

	Tcl_DecrRefCount(firstName);
	Tcl_DecrRefCount(secondName);
    }
}

TEST_F(MethodsTest, NamelessRecordIsFiledNowhere)
{
    for (Owner owner : owners) {
	SCOPED_TRACE(owner == Owner::Object ? "per-object" : "class");
	int entries = TableOf(owner)->numEntries;
	int own = OwnEpoch(owner);
	RecordingMethod *rmPtr = NewData("nameless");

	Method *mPtr = Create(owner, nullptr, 1, &recordingMethodType, rmPtr);

	ASSERT_NE(mPtr, nullptr);
	EXPECT_EQ(TableOf(owner)->numEntries, entries);
	EXPECT_EQ(VESK_FN(Tcl_MethodName)(mPtr), nullptr);
	EXPECT_EQ(mPtr->flags, METHOD_PUBLIC);
	ExpectDeclarer(owner, mPtr);
	EXPECT_EQ(OwnEpoch(owner), own + 1);

	/*
	 * Two nameless creations give two records. Nobody owns them, so the
	 * test frees them (they hold no name).
	 */

	Method *again = Create(owner, nullptr, 0, nullptr, nullptr);
	EXPECT_NE(again, mPtr);
	VeskFree(mPtr);
	VeskFree(again);
	EXPECT_EQ(rmPtr->deletions, 0);
    }

    /*
     * Constructors are nameless records too.
     */

    ASSERT_NE(fPtr->classClass->constructor, nullptr);
    EXPECT_EQ(VESK_FN(Tcl_MethodName)(fPtr->classClass->constructor),
	    nullptr);
}

TEST_F(MethodsTest, VisibilityBitsFromIsPublic)
{
    static const struct {
	int isPublic;
	int flags;
	int isPublicResult;
    } cases[] = {
	{0, 0, 0},
	{1, METHOD_PUBLIC, 1},
	{2, METHOD_PRIVATE, 0},
	{3, METHOD_PUBLIC | METHOD_PRIVATE, 1},
	{4, 0, 0},
	{5, METHOD_PUBLIC, 1},
	{-1, METHOD_PUBLIC | METHOD_PRIVATE, 1},
    };

    for (Owner owner : owners) {
	for (const auto &c : cases) {
	    SCOPED_TRACE(std::to_string(c.isPublic));
	    Tcl_Obj *nameObj = Tcl_NewStringObj(
		    ("vis" + std::to_string(c.isPublic)).c_str(), -1);
	    Tcl_IncrRefCount(nameObj);
	    Method *mPtr = Create(owner, nameObj, c.isPublic,
		    &recordingMethodType, NewData("vis"));
	    EXPECT_EQ(mPtr->flags, c.flags);
	    EXPECT_EQ(VESK_FN(Tcl_MethodIsPublic)(mPtr), c.isPublicResult);

	    /* Redefinition recomputes the bits from the new argument. */
	    Create(owner, nameObj, c.isPublic ^ 1, nullptr, nullptr);
	    EXPECT_EQ(mPtr->flags, (c.isPublic ^ 1) & 3);
	    Tcl_DecrRefCount(nameObj);
	}
    }
}

TEST_F(MethodsTest, IsTypeMatchesByDescriptorIdentity)
{
    RecordingMethod *rmPtr = NewData("typed");
    Method *typed = DefineOn(classObj, "typed", "typed");
    Tcl_Obj *nameObj = Tcl_NewStringObj("placeholder", -1);
    Tcl_IncrRefCount(nameObj);
    Method *placeholder = VESK_FN(Tcl_NewMethod)(interp, classObj, nameObj,
	    1, nullptr, rmPtr);
    Tcl_DecrRefCount(nameObj);

    /*
     * otherMethodType has the same operations and version: only the
     * descriptor's address counts.
     */

    static const struct {
	bool onTyped;
	const MethodType *typePtr;
	int result;
    } cases[] = {
	{true, &recordingMethodType, 1},
	{true, &otherMethodType, 0},
	{true, nullptr, 0},
	{false, &recordingMethodType, 0},
	{false, nullptr, 1},
    };

    auto isType = VESK_FN(Tcl_MethodIsType);
    for (const auto &c : cases) {
	Method *mPtr = c.onTyped ? typed : placeholder;
	ClientData sentinel = (ClientData) &cases;
	ClientData value = sentinel;

	EXPECT_EQ(isType(mPtr, c.typePtr, &value), c.result);
	EXPECT_EQ(value, c.result ? mPtr->clientData : sentinel);
	EXPECT_EQ(isType(mPtr, c.typePtr, nullptr), c.result);
    }
}

TEST_F(MethodsTest, HeldRecordOutlivesItsOwner)
{
    Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp, fPtr->objectClass,
	    nullptr, nullptr, 0, nullptr, 0);
    ASSERT_NE(oPtr, nullptr);
    Method *held = DefineOn(oPtr, "held", "held");
    Method *other = DefineOn(oPtr, "other", "other");
    RecordingMethod *heldData = (RecordingMethod *) held->clientData;
    RecordingMethod *otherData = (RecordingMethod *) other->clientData;
    Tcl_Obj *heldName = held->name;
    Tcl_IncrRefCount(heldName);

    /*
     * The object's teardown gives up its methods; the held one stays
     * allocated, its data undeleted and its name held, until released.
     */

    Tcl_Preserve(held);
    Tcl_DeleteCommandFromToken(interp, oPtr->command);
    EXPECT_EQ(otherData->deletions, 1);
    EXPECT_EQ(heldData->deletions, 0);
    EXPECT_EQ(heldName->refCount, 2);
    EXPECT_EQ(VESK_FN(Tcl_MethodName)(held), heldName);

    Tcl_Release(held);
    EXPECT_EQ(heldData->deletions, 1);
    EXPECT_EQ(heldName->refCount, 1);
    Tcl_DecrRefCount(heldName);
}

/*
 * The built-in methods installed at load are core methods: their client
 * data is their table row, and the core call hands the row's implementation
 * null client data and returns its code unchanged.
 */

struct CoreProbe {
    ClientData clientData;
    ObjectContext *context;
    int objc;
    int calls;
};

CoreProbe probe;

int
ProbeProc(ClientData clientData, Tcl_Interp *, ObjectContext *context,
	int objc, Tcl_Obj *const *)
{
    probe.clientData = clientData;
    probe.context = context;
    probe.objc = objc;
    probe.calls++;
    return 42;
}

TEST_F(MethodsTest, BuiltinsAreCoreMethodsOfTheirRows)
{
    const MethodType *coreType = nullptr;
    int count = 0;

    for (Class *clsPtr : {fPtr->objectClass, fPtr->classClass}) {
	Tcl_HashSearch search;
	for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(&clsPtr->methods,
		&search); hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	    Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);
	    const CoreMethodEntry *row =
		    (const CoreMethodEntry *) mPtr->clientData;

	    ASSERT_NE(mPtr->type, nullptr);
	    EXPECT_STREQ(mPtr->type->name, "core method");
	    EXPECT_EQ(mPtr->type->version, 1);
	    EXPECT_EQ(mPtr->type->deleteProc, nullptr);
	    EXPECT_EQ(mPtr->type->cloneProc, nullptr);
	    EXPECT_STREQ(row->name, TclGetString(mPtr->name));
	    EXPECT_EQ(mPtr->flags, row->isPublic ? METHOD_PUBLIC : 0);
	    EXPECT_EQ(mPtr->declaringClass, clsPtr);
	    coreType = mPtr->type;
	    count++;
	}
    }
    ASSERT_GT(count, 0) << "no built-in methods installed";

    CoreMethodEntry row = {"probe", 1, ProbeProc, 0};
    ObjectContext *context = (ObjectContext *) &row;	/* passed through */
    probe = {};
    EXPECT_EQ(coreType->callProc(&row, interp, context, 3, nullptr), 42);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.clientData, nullptr);
    EXPECT_EQ(probe.context, context);
    EXPECT_EQ(probe.objc, 3);
}

}  // namespace
