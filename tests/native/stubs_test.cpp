/*
 * stubs_test.cpp --
 *
 *	A client of the stub tables, built as an extension would be: with
 *	USE_VESK_STUBS every exported name below goes through the tables that
 *	Vesk_InitStubs took from the package's client data. Checks the
 *	headers, the order of the entries and that each is the library's own
 *	function, the first-field entries, a native method type driven
 *	through the table, that the library's own calls bind to its own
 *	definitions although the global scope offers others of the same names,
 *	and the extension table: how the stub library finds it, and what it
 *	says of a system that has none.
 */

#define USE_VESK_STUBS
#include "fixture.h"
#include "stubnames.h"
#include <dlfcn.h>
#include <stddef.h>
#include <string>

/*
 * Same-named rivals in the test program, exported to the global scope (see
 * CMakeLists.txt). A library that bound its own calls or its table entries
 * by name would reach these instead.
 */

static int rivalCalls = 0;

extern "C" Object *RivalGetObjectFromObj(Tcl_Interp *, Tcl_Obj *)
	__asm__("Tcl_GetObjectFromObj");
extern "C" int RivalIsReachable(Class *, Class *)
	__asm__("VeskIsReachable");

extern "C" Object *
RivalGetObjectFromObj(Tcl_Interp *, Tcl_Obj *)
{
    rivalCalls++;
    return NULL;
}

extern "C" int
RivalIsReachable(Class *, Class *)
{
    rivalCalls++;
    return 0;
}

namespace {

class StubClientTest : public VeskTest {
protected:
    void SetUp() override {
	VeskTest::SetUp();
	rivalCalls = 0;

	/*
	 * The stub library itself calls Tcl through Tcl's stubs; the test
	 * program is linked with Tcl's stub library for that. The name in
	 * parentheses is the stub library's function, not tcl.h's macro.
	 */

	ASSERT_NE((Tcl_InitStubs)(interp, "8.6", 0), nullptr);
	ASSERT_STREQ(Vesk_InitStubs(interp, "0.1", 0), "0.1");
    }

    Object *NewObject(Class *clsPtr, const char *name) {
	Object *oPtr = Tcl_NewObjectInstance(interp, clsPtr, name, NULL, -1,
		NULL, -1);
	EXPECT_NE(oPtr, nullptr) << Tcl_GetStringResult(interp);
	return oPtr;
    }
};

/*
 * Where a function pointer lives: the file of the object that defines it.
 */

std::string
DefiningFile(const void *fnPtr)
{
    Dl_info info;

    if (fnPtr == NULL || dladdr(fnPtr, &info) == 0
	    || info.dli_fname == NULL) {
	return "";
    }
    return info.dli_fname;
}

void *
LibraryHandle()
{
    return dlopen(VESK_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
}

}

TEST_F(StubClientTest, ClientDataIsTheStubRecord)
{
    const VeskStubRecord *recordPtr = NULL;

    ASSERT_STREQ(Tcl_PkgRequireEx(interp, "Vesk", "0.1", 1,
	    (void *) &recordPtr), "0.1");
    ASSERT_NE(recordPtr, nullptr);
    EXPECT_EQ(recordPtr->stubs, veskStubsPtr);
    EXPECT_EQ(recordPtr->intStubs, veskIntStubsPtr);
    EXPECT_EQ(DefiningFile(recordPtr), VESK_LIBRARY_FILE);

    /* Every interpreter is handed the same constant tables. */
    Tcl_Interp *other = NewVeskInterp();
    ASSERT_NE(other, nullptr);
    const VeskStubRecord *otherPtr = NULL;
    EXPECT_NE(Tcl_PkgRequireEx(other, "Vesk", "0.1", 0, (void *) &otherPtr),
	    nullptr);
    EXPECT_EQ(otherPtr, recordPtr);
    Tcl_DeleteInterp(other);
}

TEST_F(StubClientTest, TableHeaders)
{
    const VeskStubHeader *headers[] = {
	&veskStubsPtr->header, &veskIntStubsPtr->header
    };

    for (const VeskStubHeader *headerPtr : headers) {
	EXPECT_EQ((unsigned) headerPtr->magic, 0xFCA3BACFu);
	EXPECT_EQ(headerPtr->epoch, 0);
	EXPECT_EQ(headerPtr->revision, 31);
	EXPECT_EQ(headerPtr->hooks, nullptr);
    }

    /* The header is the natural record: three ints and a pointer. */
    EXPECT_EQ(sizeof(VeskStubHeader), 2 * sizeof(void *) + 8);
    EXPECT_EQ(sizeof(VeskStubs), sizeof(VeskStubHeader) + 24 * sizeof(void *));
    EXPECT_EQ(sizeof(VeskIntStubs),
	    sizeof(VeskStubHeader) + 8 * sizeof(void *));
}

TEST_F(StubClientTest, EntriesAreTheLibrarysFunctionsInOrder)
{
    struct {
	const VeskStubHeader *headerPtr;
	const char *const *names;
	int count;
    } tables[] = {
	{&veskStubsPtr->header, publicStubNames, 24},
	{&veskIntStubsPtr->header, internalStubNames, 7},
    };
    void *handle = LibraryHandle();
    ASSERT_NE(handle, nullptr);

    for (const auto &table : tables) {
	void *const *entries = (void *const *) (table.headerPtr + 1);

	for (int i = 0; i < table.count; i++) {
	    SCOPED_TRACE(table.names[i]);
	    EXPECT_EQ(entries[i], dlsym(handle, table.names[i]));
	    EXPECT_EQ(DefiningFile(entries[i]), VESK_LIBRARY_FILE);
	}
    }
    dlclose(handle);

    /* The entries named in the layout, by their typed fields. */
    EXPECT_EQ((void *) veskStubsPtr->tcl_NewObjectInstance,
	    ((void *const *) (&veskStubsPtr->header + 1))[13]);
    EXPECT_EQ((void *) veskStubsPtr->tcl_ObjectContextInvokeNext,
	    ((void *const *) (&veskStubsPtr->header + 1))[23]);
    EXPECT_EQ((void *) veskIntStubsPtr->veskIsReachable,
	    ((void *const *) (&veskIntStubsPtr->header + 1))[6]);
    EXPECT_EQ((void *) veskIntStubsPtr->reserved, nullptr);
}

TEST_F(StubClientTest, FirstFieldEntriesReadTheFirstWord)
{
    int sentinel;
    void *record[4] = {&sentinel, NULL, NULL, NULL};

    EXPECT_EQ((void *) Tcl_GetClassAsObject((Class *) record), &sentinel);
    EXPECT_EQ((void *) Tcl_GetObjectNamespace((Object *) record), &sentinel);
    EXPECT_EQ((void *) Tcl_ObjectContextObject((ObjectContext *) record),
	    &sentinel);

    /* And on real records. */
    Object *classObj = Tcl_GetObjectFromObj(interp,
	    Tcl_NewStringObj("::ka::class", -1));
    ASSERT_NE(classObj, nullptr);
    EXPECT_EQ(Tcl_GetClassAsObject(Tcl_GetObjectAsClass(classObj)),
	    classObj);
    EXPECT_EQ(Tcl_GetObjectNamespace(classObj),
	    Tcl_FindNamespace(interp, "::ka::Obj2", NULL, TCL_GLOBAL_ONLY));
}

/*
 * A native method type of the client: "describe" answers with its own
 * words, the object it runs on and the result of the rest of the chain.
 */

static Method *describedMethod;

static int
DescribeCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    int skip = Tcl_ObjectContextSkippedArgs(context);
    Object *oPtr = Tcl_ObjectContextObject(context);
    Tcl_Obj *listObj = Tcl_NewListObj(0, NULL);

    Tcl_ListObjAppendElement(NULL, listObj,
	    Tcl_NewStringObj((const char *) clientData, -1));
    Tcl_ListObjAppendElement(NULL, listObj, Tcl_NewListObj(objc - skip,
	    objv + skip));
    Tcl_ListObjAppendElement(NULL, listObj, Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    if (Tcl_ObjectContextMethod(context) == describedMethod) {
	Tcl_IncrRefCount(listObj);
	int code = Tcl_ObjectContextInvokeNext(interp, context, objc, objv,
		skip);
	if (code == TCL_OK) {
	    Tcl_ListObjAppendElement(NULL, listObj, Tcl_GetObjResult(interp));
	}
	Tcl_SetObjResult(interp, listObj);
	Tcl_DecrRefCount(listObj);
	return code;
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

static const MethodType describeType = {
    1, "describe", DescribeCall, NULL, NULL
};

TEST_F(StubClientTest, NativeMethodsThroughTheTable)
{
    Object *clsObj = NewObject(Tcl_GetObjectAsClass(Tcl_GetObjectFromObj(
	    interp, Tcl_NewStringObj("::ka::class", -1))), "::Described");
    ASSERT_NE(clsObj, nullptr);
    Class *clsPtr = Tcl_GetObjectAsClass(clsObj);
    ASSERT_NE(clsPtr, nullptr);
    Object *oPtr = NewObject(clsPtr, "::thing");
    ASSERT_NE(oPtr, nullptr);

    Tcl_Obj *nameObj = Tcl_NewStringObj("describe", -1);
    Tcl_IncrRefCount(nameObj);
    Method *classMethod = Tcl_NewClassMethod(interp, clsPtr, nameObj, 1,
	    &describeType, (ClientData) "class");
    describedMethod = Tcl_NewMethod(interp, oPtr, nameObj, 1,
	    &describeType, (ClientData) "object");
    Tcl_DecrRefCount(nameObj);

    EXPECT_EQ(Tcl_MethodDeclarerClass(classMethod), clsPtr);
    EXPECT_EQ(Tcl_MethodDeclarerObject(describedMethod), oPtr);
    EXPECT_STREQ(Tcl_GetString(Tcl_MethodName(describedMethod)), "describe");
    EXPECT_EQ(Tcl_MethodIsPublic(describedMethod), 1);
    ClientData clientData = NULL;
    EXPECT_EQ(Tcl_MethodIsType(classMethod, &describeType, &clientData), 1);
    EXPECT_STREQ((const char *) clientData, "class");

    std::string ns = Tcl_GetObjectNamespace(oPtr)->fullName;
    EXPECT_EQ(Eval("::thing describe a b"),
	    "object {a b} " + ns + " {class {a b} " + ns + "}");
    EXPECT_EQ(Tcl_ObjectDeleted(oPtr), 0);
}

TEST_F(StubClientTest, LibraryBindsToItsOwnDefinitions)
{
    /*
     * The global scope resolves the names to the rivals, the tables do
     * not, and the library's own lookups and reachability tests (run by
     * ::ka::copy of a class) never reach the rivals.
     */

    EXPECT_EQ(dlsym(RTLD_DEFAULT, "Tcl_GetObjectFromObj"),
	    (void *) RivalGetObjectFromObj);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "VeskIsReachable"),
	    (void *) RivalIsReachable);
    EXPECT_NE((void *) veskStubsPtr->tcl_GetObjectFromObj,
	    (void *) RivalGetObjectFromObj);
    EXPECT_NE((void *) veskIntStubsPtr->veskIsReachable,
	    (void *) RivalIsReachable);

    Object *objectObj = Tcl_GetObjectFromObj(interp,
	    Tcl_NewStringObj("::ka::object", -1));
    ASSERT_NE(objectObj, nullptr);
    EXPECT_EQ(Tcl_GetObjectAsClass(objectObj),
	    ((Foundation *) Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY,
	    NULL))->objectClass);
    EXPECT_EQ(Eval("::ka::copy ::ka::object ::Root2"), "::Root2");
    EXPECT_EQ(rivalCalls, 0);
}

TEST_F(StubClientTest, TheExtensionTableFollowsTheTwo)
{
    const VeskExtStubRecord *recordPtr = NULL;

    ASSERT_STREQ(Tcl_PkgRequireEx(interp, "Vesk", "0.1", 1,
	    (void *) &recordPtr), "0.1");
    ASSERT_NE(veskExtStubsPtr, nullptr);
    EXPECT_EQ(recordPtr->extStubs, veskExtStubsPtr);
    EXPECT_EQ(Tcl_GetAssocData(interp, VESK_EXT_STUBS_KEY, NULL),
	    (ClientData) recordPtr);
    EXPECT_EQ((unsigned) veskExtStubsPtr->header.magic, 0xFCA3BACFu);
    EXPECT_EQ(veskExtStubsPtr->header.epoch, 0);
    EXPECT_EQ(veskExtStubsPtr->header.revision, 8);
    EXPECT_EQ(veskExtStubsPtr->header.hooks, nullptr);
    EXPECT_EQ(sizeof(VeskExtStubs),
	    sizeof(VeskStubHeader) + 8 * sizeof(void *));

    /* Every entry is the library's, and none is exported by name. */
    void *const *entries = (void *const *) (&veskExtStubsPtr->header + 1);
    void *handle = LibraryHandle();
    ASSERT_NE(handle, nullptr);
    for (int i = 0; i < 8; i++) {
	EXPECT_EQ(DefiningFile(entries[i]), VESK_LIBRARY_FILE) << i;
    }
    for (const char *name : {"VeskGetObjectState", "VeskSetMethodTypeNRProc",
	    "VeskCallToCompletion"}) {
	EXPECT_EQ(dlsym(handle, name), nullptr) << name;
    }
    dlclose(handle);
}

TEST_F(StubClientTest, ObjectStateStampsChangesOfTheWay)
{
    Eval("::ka::class create A; ::ka::class create B; A create o");
    Object *oPtr = ObjectNamed("::o");
    VeskObjectState before, after;

    VeskGetObjectState(interp, oPtr, &before);
    EXPECT_EQ(before.selfClass, ObjectNamed("::A")->asClass);
    EXPECT_EQ(before.numMixins, 0);

    /* Each change moves one of the stamps; a call moves none. */
    const struct {
	const char *script;
	bool global, object;
    } cases[] = {
	{"o destroy; A create o", false, false},
	{"::ka::define A superclass B", true, false},
	{"::ka::define A mixin B", true, false},
	{"::ka::define o self.mixin B", false, true},
	{"::ka::define o self.class B", false, true},
    };
    for (const auto &c : cases) {
	oPtr = ObjectNamed("::o");
	VeskGetObjectState(interp, oPtr, &before);
	Eval(c.script);
	oPtr = ObjectNamed("::o");
	VeskGetObjectState(interp, oPtr, &after);
	if (strncmp(c.script, "o destroy", 9) == 0) {
	    EXPECT_EQ(after.globalEpoch, before.globalEpoch) << c.script;
	    continue;
	}
	EXPECT_EQ(after.globalEpoch != before.globalEpoch, c.global)
		<< c.script;
	EXPECT_EQ(after.objectEpoch != before.objectEpoch, c.object)
		<< c.script;
    }
    EXPECT_EQ(after.selfClass, ObjectNamed("::B")->asClass);
    EXPECT_EQ(after.numMixins, 1);

    int count;
    Class *const *mixins = VeskObjectMixins(oPtr, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(mixins[0], ObjectNamed("::B")->asClass);
    Class *const *supers = VeskClassSuperclasses(
	    ObjectNamed("::A")->asClass, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(supers[0], ObjectNamed("::B")->asClass);
    mixins = VeskClassMixins(ObjectNamed("::A")->asClass, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(mixins[0], ObjectNamed("::B")->asClass);
}

/*
 * A system of the two-table layout: the package "Vesk" provided, in an
 * interpreter of its own, with a record that ends after the two pointers
 * and no announcement of a third.
 */

TEST_F(StubClientTest, ASystemWithoutTheExtensionTable)
{
    static const VeskStubRecord twoTables = {veskStubsPtr, veskIntStubsPtr};
    Tcl_Interp *other = Tcl_CreateInterp();

    ASSERT_EQ(Tcl_PkgProvideEx(other, "Vesk", "0.1",
	    (ClientData) &twoTables), TCL_OK);
    EXPECT_STREQ(Vesk_InitStubs(other, "0.1", 0), "0.1");
    EXPECT_EQ(veskExtStubsPtr, nullptr);
    EXPECT_EQ(Vesk_InitExtStubs(other, "0.1", 0), nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(other), "package \"Vesk\" version 0.1 "
	    "has no extension stub table of revision 8 or later: it offers "
	    "only the public and internal tables");
    Tcl_DeleteInterp(other);

    /* Bound again to the real system, the third table is back. */
    ASSERT_STREQ(Vesk_InitStubs(interp, "0.1", 0), "0.1");
    EXPECT_NE(veskExtStubsPtr, nullptr);
}
