/*
 * lifecycle_test.cpp --
 *
 *	Instantiation and teardown seen from native code: constructors and
 *	destructors of a native method type installed with Tcl_NewClassMethod
 *	and a null name, Tcl_NewObjectInstance's handling of the interpreter
 *	state, the records after a cascade, and interpreter deletion before and
 *	during a call.
 */

#include "fixture.h"
#include <functional>
#include <string>
#include <vector>

namespace {

// The Tcl completion code a body returns is what HookCall hands back, so a test chooses success or
// failure by assigning a function or lambda of this shape.
typedef std::function<int(Tcl_Interp *, ObjectContext *, int,
	Tcl_Obj *const *)> Body;

/*
 * The client data of a test method: what each run saw, and what it does.
 */

struct Hook {
    // Left empty, the run is a plain TCL_OK, which suits tests that only count runs.
    Body body;
    std::vector<std::string> words;	/* The arguments of the last run. */
    int runs = 0;
    // Stays -1 until the first run, so "never ran" differs from the 0 and 1 of a live and a
    // deleted object.
    int deletedWhenRun = -1;		/* Tcl_ObjectDeleted during the run. */
};

// The run is recorded before the body is called, so the record is complete even when the body
// fails or deletes the interpreter.
int
HookCall(ClientData clientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Hook *hookPtr = (Hook *) clientData;
    // objv still begins with the words of the call itself. For "c create ::x a b" with three
    // skipped, the loop below keeps "a" and "b".
    int skip = VESK_FN(Tcl_ObjectContextSkippedArgs)(context);

    hookPtr->runs++;
    hookPtr->deletedWhenRun = VESK_FN(Tcl_ObjectDeleted)(
	    VESK_FN(Tcl_ObjectContextObject)(context));
    // words describes one run only, while runs keeps adding up.
    hookPtr->words.clear();
    for (int i = skip; i < objc; i++) {
	hookPtr->words.push_back(Tcl_GetString(objv[i]));
    }
    return hookPtr->body ? hookPtr->body(interp, context, objc, objv)
	    : TCL_OK;
}

// There is no delete or clone procedure because the client data is a Hook that belongs to the
// test, not to the method record.
const MethodType hookType = {1, "lifecycle hook", HookCall, NULL, NULL};

class LifecycleTest : public VeskTest {
protected:
    // The addresses of these members become the client data of the methods, so the counts can
    // still be read after the object is gone.
    Hook constructor, destructor;

    /* A class with the two hooks as its constructor and destructor. */
    Class *HookedClass(const char *name) {
	Eval(std::string("::ka::class create ") + name);
	Class *clsPtr = ObjectNamed(name)->asClass;

	// A null name files the record in no method table, so it takes effect only through this
	// assignment to the class.
	clsPtr->constructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr,
		NULL, 0, &hookType, &constructor);
	clsPtr->destructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr,
		NULL, 0, &hookType, &destructor);
	return clsPtr;
    }

    // words is the whole command line and skip counts the leading words that are not constructor
    // arguments. Returns null if creation fails, with the message left in the interpreter.
    Object *NewInstance(Class *clsPtr, const char *name,
	    std::vector<const char *> words, int skip) {
	std::vector<Tcl_Obj *> objv;

	for (const char *word : words) {
	    objv.push_back(Tcl_NewStringObj(word, -1));
	    // The reference is held across the call so that the values outlast whatever the
	    // constructor does with them. It is dropped below whether or not creation succeeded.
	    Tcl_IncrRefCount(objv.back());
	}
	Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp, clsPtr, name,
		NULL, (int) objv.size(), objv.data(), skip);
	for (Tcl_Obj *objPtr : objv) {
	    Tcl_DecrRefCount(objPtr);
	}
	return oPtr;
    }

    /* Leaves a recognisable error state in the interpreter. */
    void SetSentinelState() {
	// The result goes in first because Tcl_AddErrorInfo starts a new trace from the current
	// result.
	Tcl_SetObjResult(interp, Tcl_NewStringObj("sentinel", -1));
	Tcl_SetErrorCode(interp, "SENTINEL", "CODE", NULL);
	Tcl_AddErrorInfo(interp, "sentinel info");
    }

    // Compares the result and the error code, but not the trace text.
    void ExpectSentinelState() {
	EXPECT_STREQ(Tcl_GetStringResult(interp), "sentinel");
	Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
	Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1), *value;

	Tcl_IncrRefCount(options);
	Tcl_IncrRefCount(key);
	// value is borrowed from the dictionary, so it must be read before options is released.
	Tcl_DictObjGet(NULL, options, key, &value);
	ASSERT_NE(value, nullptr);
	EXPECT_STREQ(Tcl_GetString(value), "SENTINEL CODE");
	Tcl_DecrRefCount(key);
	Tcl_DecrRefCount(options);
    }
};

int
Fail(Tcl_Interp *interp, ObjectContext *, int, Tcl_Obj *const *)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("hook failed", -1));
    return TCL_ERROR;
}

int
SetResult(Tcl_Interp *interp, ObjectContext *, int, Tcl_Obj *const *)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("hook result", -1));
    return TCL_OK;
}

TEST_F(LifecycleTest, ConstructorSeesItsWordsAndLeavesTheResult)
{
    Class *clsPtr = HookedClass("::c");

    constructor.body = SetResult;
    // The constructor sets "hook result"; finding "before" afterwards shows that creation put the
    // caller's result back.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("before", -1));
    Object *oPtr = NewInstance(clsPtr, "::x", {"c", "create", "::x", "a",
	    "b"}, 3);

    ASSERT_NE(oPtr, nullptr);
    EXPECT_EQ(constructor.runs, 1);
    EXPECT_EQ(constructor.words, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(constructor.deletedWhenRun, 0);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "before");
    EXPECT_EQ(ObjectNamed("::x"), oPtr);
    ASSERT_EQ(clsPtr->numInstances, 1);
    EXPECT_EQ(clsPtr->instances[0], oPtr);
}

TEST_F(LifecycleTest, NegativeWordCountRunsNoConstructor)
{
    Class *clsPtr = HookedClass("::c");
    // The count of -1 goes with a null word array. The hook must not run, yet the object is still
    // linked to its class.
    Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp, clsPtr, NULL, NULL,
	    -1, NULL, 0);

    ASSERT_NE(oPtr, nullptr);
    EXPECT_EQ(constructor.runs, 0);
    EXPECT_EQ(oPtr->selfClass, clsPtr);
}

TEST_F(LifecycleTest, FailingConstructorDestroysTheHalfMadeObject)
{
    Class *clsPtr = HookedClass("::c");

    constructor.body = Fail;
    EXPECT_EQ(NewInstance(clsPtr, "::x", {"c", "create", "::x"}, 3),
	    nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "hook failed");
    EXPECT_EQ(destructor.runs, 1);
    // The destructor sees the object already marked deleted, whereas a constructor sees 0.
    EXPECT_EQ(destructor.deletedWhenRun, 1);
    EXPECT_EQ(ObjectNamed("::x"), nullptr);
    EXPECT_EQ(clsPtr->numInstances, 0);
}

TEST_F(LifecycleTest, TakenNameRunsNoDestructor)
{
    Class *clsPtr = HookedClass("::c");

    // An ordinary proc holds the name, so creation is refused before anything is constructed and
    // there is nothing for the destructor to undo.
    Eval("proc ::taken {} {}");
    EXPECT_EQ(NewInstance(clsPtr, "::taken", {"c", "create", "::taken"}, 3),
	    nullptr);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "can't create object "
	    "\"::taken\": command already exists with that name");
    EXPECT_EQ(constructor.runs, 0);
    EXPECT_EQ(destructor.runs, 0);
    EXPECT_EQ(clsPtr->numInstances, 0);
}

TEST_F(LifecycleTest, DestructorErrorLeavesTheCallersState)
{
    Class *clsPtr = HookedClass("::c");
    Object *oPtr = NewInstance(clsPtr, "::x", {"c", "create", "::x"}, 3);

    ASSERT_NE(oPtr, nullptr);
    Eval("proc bgerror {msg} {lappend ::reported $msg}");
    destructor.body = Fail;
    // Set right before the deletion, and checked right after it, because any Eval in between would
    // replace the result.
    SetSentinelState();
    Tcl_DeleteCommandFromToken(interp, oPtr->command);
    ExpectSentinelState();
    EXPECT_EQ(destructor.runs, 1);
    EXPECT_EQ(ObjectNamed("::x"), nullptr);
    // A destructor's error has no caller to return to, so it is reported in the background;
    // bgerror runs only once the event loop is entered.
    Eval("update");
    EXPECT_EQ(Eval("set ::reported"), "{hook failed}");
}

TEST_F(LifecycleTest, CascadeLeavesNoLinksBehind)
{
    // Each kind of link to M is made once: K as a mixin user, D as a subclass, and o as an
    // instance through its own mixin. d is listed under D, not M.
    Eval("::ka::class create M; ::ka::class create K {mixin M};"
	    "::ka::class create D {superclass M}; D create d;"
	    "::ka::object create o; ::ka::define o self.mixin M");
    Class *mPtr = ObjectNamed("::M")->asClass;

    ASSERT_EQ(mPtr->numMixinUsers, 1);
    ASSERT_EQ(mPtr->numSubclasses, 1);
    ASSERT_EQ(mPtr->numInstances, 1);
    Eval("K destroy; o destroy");
    EXPECT_EQ(mPtr->numMixinUsers, 0);
    EXPECT_EQ(mPtr->numInstances, 0);

    /*
     * An object that mixes M in goes with M; the record, held here, is left
     * unlinked.
     */

    Eval("::ka::object create o2; ::ka::define o2 self.mixin M");
    Object *o2Ptr = ObjectNamed("::o2");

    // Without this hold, the reads of numMixins and flags after M is destroyed could touch freed
    // memory.
    Tcl_Preserve(o2Ptr);
    Eval("M destroy");
    EXPECT_EQ(ObjectNamed("::D"), nullptr);
    EXPECT_EQ(ObjectNamed("::d"), nullptr);
    EXPECT_EQ(ObjectNamed("::o2"), nullptr);
    EXPECT_EQ(fPtr->objectClass->numSubclasses, 0);
    EXPECT_EQ(o2Ptr->numMixins, 0);
    EXPECT_NE(o2Ptr->flags & OBJ_DYING, 0);
    Tcl_Release(o2Ptr);
}

TEST_F(LifecycleTest, RootDestructionReleasesBothRoots)
{
    // c and x give the cascade members beyond the two roots.
    Eval("::ka::class create c; c create x");
    Eval("::ka::object destroy");
    EXPECT_EQ(fPtr->objectClass, nullptr);
    EXPECT_EQ(fPtr->classClass, nullptr);
    EXPECT_EQ(ObjectNamed("::ka::class"), nullptr);
    EXPECT_EQ(ObjectNamed("::x"), nullptr);
}

TEST(LifecycleInterp, DeletionRunsNoDestructor)
{
    Tcl_Interp *interp = NewVeskInterp();
    ASSERT_NE(interp, nullptr);
    // Declared outside the interpreter's lifetime so that runs can be read after the deletion.
    Hook destructor;

    Tcl_Eval(interp, "::ka::class create c; c create x");
    Tcl_CmdInfo info;
    ASSERT_TRUE(Tcl_GetCommandInfo(interp, "::c", &info));
    Class *clsPtr = ((Object *) info.objClientData)->asClass;
    clsPtr->destructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, NULL,
	    0, &hookType, &destructor);
    // x is still alive here, so a destructor run would show up in the count.
    Tcl_DeleteInterp(interp);
    EXPECT_EQ(destructor.runs, 0);
}

/*
 * A method deletes the interpreter it runs in; Tcl defers the deletion
 * until the interpreter is released, and the objects then go without
 * their destructors.
 */

TEST(LifecycleInterp, DeletionDuringACall)
{
    Tcl_Interp *interp = NewVeskInterp();
    ASSERT_NE(interp, nullptr);
    Hook method, destructor;

    method.body = [](Tcl_Interp *interp, ObjectContext *, int,
	    Tcl_Obj *const *) {
	Tcl_DeleteInterp(interp);
	return TCL_OK;
    };
    Tcl_Eval(interp, "::ka::class create c; c create x");
    Tcl_CmdInfo info;
    ASSERT_TRUE(Tcl_GetCommandInfo(interp, "::c", &info));
    Class *clsPtr = ((Object *) info.objClientData)->asClass;
    Tcl_Obj *name = Tcl_NewStringObj("m", -1);
    Tcl_IncrRefCount(name);
    VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, name, 1, &hookType,
	    &method);
    // The filed record and its table key hold references of their own, so the test can drop its
    // one.
    Tcl_DecrRefCount(name);
    clsPtr->destructor = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, NULL,
	    0, &hookType, &destructor);

    // Tcl_Eval drops its own hold on return. This one keeps the interpreter valid for the
    // Tcl_InterpDeleted check, and the Tcl_Release after it lets teardown finish before the counts
    // are read.
    Tcl_Preserve(interp);
    EXPECT_EQ(Tcl_Eval(interp, "x m"), TCL_OK);
    EXPECT_TRUE(Tcl_InterpDeleted(interp));
    Tcl_Release(interp);
    EXPECT_EQ(method.runs, 1);
    EXPECT_EQ(destructor.runs, 0);
}

} // namespace
