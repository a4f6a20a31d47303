/*
 * dispatch_test.cpp --
 *
 *	The object commands and the running of call chains, driven by native
 *	recording methods: the context each entry sees, continuation to the
 *	next entry, completion codes, the filter mark, runs from a start
 *	class, the give-back of chains to the caches and name values, nested
 *	calls, and methods and objects destroyed while their chain runs.
 */

#include "recording_method.h"
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace recording;

class DispatchTest : public RecordingTest {
protected:
    std::vector<Tcl_Obj *> held;

    void
    TearDown() override
    {
	for (Tcl_Obj *objPtr : held) {
	    Tcl_DecrRefCount(objPtr);
	}
	RecordingTest::TearDown();
    }

    Tcl_Obj *
    Held(const char *string)
    {
	Tcl_Obj *objPtr = Tcl_NewStringObj(string, -1);
	Tcl_IncrRefCount(objPtr);
	held.push_back(objPtr);
	return objPtr;
    }

    Tcl_Obj *
    NameOf(Object *oPtr)
    {
	Tcl_Obj *objPtr = Tcl_NewObj();
	Tcl_IncrRefCount(objPtr);
	Tcl_GetCommandFullName(interp, oPtr->command, objPtr);
	held.push_back(objPtr);
	return objPtr;
    }

    Object *
    NewObject()
    {
	Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp,
		fPtr->objectClass, nullptr, nullptr, -1, nullptr, 0);
	EXPECT_NE(oPtr, nullptr);
	return oPtr;
    }

    /*
     * Evaluates the words as a command, the way a script calls a method.
     */

    int
    Call(std::vector<Tcl_Obj *> words)
    {
	return Tcl_EvalObjv(interp, (int) words.size(), words.data(), 0);
    }

    /*
     * Calls the object's public command procedure itself, so that the
     * completion code is seen exactly as the command returns it.
     */

    int
    CallCommandProc(Object *oPtr, std::vector<Tcl_Obj *> words)
    {
	Tcl_CmdInfo info;
	EXPECT_TRUE(Tcl_GetCommandInfoFromToken(oPtr->command, &info));
	return info.objProc(info.objClientData, interp, (int) words.size(),
		words.data());
    }

    std::string
    Result()
    {
	return Tcl_GetStringResult(interp);
    }

    /*
     * The chain parked in a cache under a name: nullptr for an empty
     * reservation or a cache not made yet; *presentPtr tells whether there
     * is an entry at all.
     */

    CallChain *
    Cached(Tcl_HashTable *cachePtr, const char *name,
	    bool *presentPtr = nullptr)
    {
	if (cachePtr == nullptr) {
	    if (presentPtr != nullptr) {
		*presentPtr = false;
	    }
	    return nullptr;
	}
	Tcl_Obj *key = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(key);
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(cachePtr, (char *) key);
	Tcl_DecrRefCount(key);
	if (presentPtr != nullptr) {
	    *presentPtr = (hPtr != nullptr);
	}
	return hPtr ? (CallChain *) Tcl_GetHashValue(hPtr) : nullptr;
    }

    /*
     * The chain a name value carries, or nullptr.
     */

    static CallChain *
    OnName(Tcl_Obj *nameObj)
    {
	if (nameObj->typePtr == nullptr
		|| strcmp(nameObj->typePtr->name, "Vesk method name") != 0) {
	    return nullptr;
	}
	return (CallChain *) nameObj->internalRep.twoPtrValue.ptr1;
    }

    /*
     * Gives the object its own filter names through the definition command,
     * which also gives it chain caches of its own.
     */

    void
    SetObjectFilters(Object *oPtr, std::vector<const char *> names)
    {
	Tcl_Obj *nameObj = Tcl_NewObj();
	std::string script = "::ka::define ";

	Tcl_IncrRefCount(nameObj);
	Tcl_GetCommandFullName(interp, oPtr->command, nameObj);
	script += Tcl_GetString(nameObj);
	Tcl_DecrRefCount(nameObj);
	script += " self.filter";
	for (const char *name : names) {
	    script += std::string(" ") + name;
	}
	Eval(script);
    }

    /*
     * Three definitions of "m" on the root class object: its own, the
     * root class's and the root object class's, run in that order.
     */

    void
    DefineThreeLevels(MethodBody own, MethodBody cls = {},
	    MethodBody root = {})
    {
	DefineOn(classObj, "m", "own", 1, std::move(own));
	DefineOn(fPtr->classClass, "m", "cls", 1, std::move(cls));
	DefineOn(fPtr->objectClass, "m", "root", 1, std::move(root));
    }

    /*
     * A body that continues to the next entry with the words it received
     * and the given skip count.
     */

    static MethodBody
    Next(int skip)
    {
	return [skip](Tcl_Interp *interp, ObjectContext *context, int objc,
		Tcl_Obj *const *objv) {
	    return Queries().invokeNext(interp, context, objc, objv, skip);
	};
    }

    /*
     * Takes the root object class's "unknown" (when there is one) out of
     * its table for the test and puts it back before teardown.
     */

    Method *
    TakeOutUnknown()
    {
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(&fPtr->objectClass->methods,
		(char *) fPtr->unknownName);
	if (hPtr == nullptr) {
	    return nullptr;
	}
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);
	Tcl_DeleteHashEntry(hPtr);
	return mPtr;
    }

    void
    PutBackUnknown(Method *mPtr)
    {
	if (mPtr != nullptr) {
	    int isNew;
	    Tcl_HashEntry *hPtr = Tcl_CreateHashEntry(
		    &fPtr->objectClass->methods, (char *) fPtr->unknownName,
		    &isNew);
	    Tcl_SetHashValue(hPtr, mPtr);
	}
    }
};

TEST_F(DispatchTest, WrongNumberOfWordsNamesTheCommandAsInvoked)
{
    static const struct {
	const char *script;
	const char *message;
    } cases[] = {
	{"::ka::class",
		"wrong # args: should be \"::ka::class method ?arg ...?\""},
	{"ka::class",
		"wrong # args: should be \"ka::class method ?arg ...?\""},
	{"namespace eval ::ka::Obj2 my",
		"wrong # args: should be \"my method ?arg ...?\""},
    };

    for (const auto &c : cases) {
	EXPECT_EQ(EvalError(c.script), c.message);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(DispatchTest, NoImplementationAndNoUnknown)
{
    Method *unknown = TakeOutUnknown();
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    Tcl_Obj *cmd = NameOf(oPtr);
    Tcl_Obj *name = Held("no such");

    EXPECT_EQ(Call({cmd, name}), TCL_ERROR);
    EXPECT_EQ(Result(), "impossible to invoke method \"no such\": "
	    "no defined method or unknown method");

    /*
     * Nothing is touched: no reservation, nothing on the name value.
     */

    bool present;
    Cached(ChainCacheOf(oPtr), "no such", &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(OnName(name), nullptr);

    std::string script = std::string("namespace eval ")
	    + oPtr->namespacePtr->fullName + " {my {no such}}";
    EXPECT_EQ(EvalError(script), "impossible to invoke method \"no such\": "
	    "no defined method or unknown method");
    PutBackUnknown(unknown);
}

TEST_F(DispatchTest, FirstEntryRunsWithTheCallContext)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    Method *mPtr = DefineOn(oPtr, "m", "m");

    ASSERT_EQ(Call({NameOf(oPtr), Held("m"), Held("a"), Held("b")}), TCL_OK)
	    << Result();
    EXPECT_EQ(Result(), "m");
    ASSERT_EQ(log.size(), 1u);
    const CallRecord &r = log[0];
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.skip, 2);
    EXPECT_EQ(r.isFiltering, 0);
    EXPECT_EQ(r.method, mPtr);
    EXPECT_EQ(r.object, oPtr);
    EXPECT_FALSE(r.inFilter);
    EXPECT_EQ(r.objc, 4);
    EXPECT_EQ(r.context->object, oPtr);
}

TEST_F(DispatchTest, CompletionCodesPassThroughAndChainIsKept)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    int code = TCL_OK;
    DefineOn(oPtr, "m", "m", 1, [&code](Tcl_Interp *interp, ObjectContext *,
	    int, Tcl_Obj *const *) {
	Tcl_SetObjResult(interp, Tcl_NewIntObj(code));
	return code;
    });
    Tcl_Obj *cmd = NameOf(oPtr);
    Tcl_Obj *name = Held("m");

    for (int c : {TCL_OK, TCL_ERROR, TCL_RETURN, TCL_BREAK, TCL_CONTINUE, 7}) {
	code = c;
	EXPECT_EQ(CallCommandProc(oPtr, {cmd, name}), c);
	EXPECT_EQ(Result(), std::to_string(c));
	CallChain *chainPtr = Cached(ChainCacheOf(oPtr), "m");
	ASSERT_NE(chainPtr, nullptr) << c;
	EXPECT_EQ(OnName(name), chainPtr);
	EXPECT_EQ(chainPtr->index, 0);
    }
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log.front().context, log.back().context);
}

TEST_F(DispatchTest, NextRunsTheRestAndRestoresTheContext)
{
    std::vector<std::string> checks;
    DefineThreeLevels(
	[&checks](Tcl_Interp *interp, ObjectContext *context, int objc,
		Tcl_Obj *const *objv) {
	    const ContextQueries &q = Queries();
	    Method *self = q.method(context);
	    for (int round = 0; round < 2; round++) {
		int code = q.invokeNext(interp, context, objc, objv, 5);
		if (code != TCL_OK) {
		    return code;
		}
		checks.push_back(Tcl_GetStringResult(interp));
		EXPECT_EQ(q.skippedArgs(context), 2);
		EXPECT_EQ(q.method(context), self);
		EXPECT_EQ(context->index, 0);
	    }
	    return TCL_OK;
	},
	Next(1),
	[](Tcl_Interp *interp, ObjectContext *context, int objc,
		Tcl_Obj *const *objv) {
	    /* From the last entry: TCL_OK, the result untouched. */
	    Tcl_SetObjResult(interp, Tcl_NewStringObj("last", -1));
	    int code = Queries().invokeNext(interp, context, objc, objv, 9);
	    EXPECT_STREQ(Tcl_GetStringResult(interp), "last");
	    EXPECT_EQ(context->skip, 1);
	    return code;
	});

    ASSERT_EQ(Call({Held("::ka::class"), Held("m"), Held("x")}), TCL_OK)
	    << Result();
    EXPECT_EQ(Trace(), "own@0 cls@1 root@2 cls@1 root@2");
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1].skip, 5);
    EXPECT_EQ(log[2].skip, 1);
    EXPECT_EQ(log[2].method->declaringClass, fPtr->objectClass);
    EXPECT_EQ(checks, (std::vector<std::string>{"last", "last"}));
    EXPECT_EQ(log[0].context->index, 0);
    EXPECT_EQ(log[0].context->skip, 2);
}

TEST_F(DispatchTest, ChainIsReusedAndEachObjectGetsItsOwn)
{
    Object *first = NewObject();
    Object *second = NewObject();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DefineOn(first, "m", "first");
    DefineOn(second, "m", "second");
    Tcl_Obj *name = Held("m");
    Tcl_Obj *firstCmd = NameOf(first);

    ASSERT_EQ(Call({firstCmd, name}), TCL_OK);
    CallChain *firstChain = log.back().context;
    EXPECT_EQ(Cached(ChainCacheOf(first), "m"), firstChain);
    EXPECT_EQ(OnName(name), firstChain);
    EXPECT_EQ(firstChain->refCount, 2);	/* cache entry and name value */

    ASSERT_EQ(Call({firstCmd, name}), TCL_OK);
    EXPECT_EQ(log.back().context, firstChain);
    EXPECT_EQ(firstChain->refCount, 2);

    /*
     * The same name value on another object: that object's chain, left on
     * the value; the first object's chain stays in its cache and is found
     * there on the next call.
     */

    ASSERT_EQ(Call({NameOf(second), name}), TCL_OK);
    CallChain *secondChain = log.back().context;
    EXPECT_NE(secondChain, firstChain);
    EXPECT_EQ(OnName(name), secondChain);
    EXPECT_EQ(Cached(ChainCacheOf(second), "m"), secondChain);
    EXPECT_EQ(firstChain->refCount, 1);

    ASSERT_EQ(Call({firstCmd, name}), TCL_OK);
    EXPECT_EQ(log.back().context, firstChain);
    EXPECT_EQ(OnName(name), firstChain);
    EXPECT_EQ(Trace(), "first@0 first@0 second@0 first@0");
}

TEST_F(DispatchTest, PublicAndPrivateCommandsUseTheirOwnCaches)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    DefineOn(oPtr, "hidden", "hidden", 0);
    DefineOn(fPtr->objectClass, "unknown", "unknown");
    Tcl_Obj *cmd = NameOf(oPtr);
    Tcl_Obj *name = Held("hidden");

    /*
     * Through the public command the unexported method is not seen and
     * "unknown" runs, on a chain that is neither cached nor attached.
     */

    ASSERT_EQ(Call({cmd, name}), TCL_OK);
    EXPECT_EQ(Trace(), "unknown@0");
    EXPECT_TRUE(log.back().chainFlags & CHAIN_UNKNOWN);
    bool present;
    Cached(ChainCacheOf(oPtr), "hidden", &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(OnName(name), nullptr);

    std::string script = std::string("namespace eval ")
	    + oPtr->namespacePtr->fullName + " {my hidden}";
    EXPECT_EQ(Eval(script), "hidden");
    EXPECT_EQ(Trace(), "unknown@0 hidden@0");
    CallChain *chainPtr = Cached(ChainCacheOf(oPtr, true), "hidden");
    ASSERT_NE(chainPtr, nullptr);
    EXPECT_EQ(chainPtr, log.back().context);
    EXPECT_EQ(chainPtr->flags, 0);
}

TEST_F(DispatchTest, UnknownChainIsNeverCached)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    DefineOn(oPtr, "m", "m");
    DefineOn(fPtr->objectClass, "unknown", "unknown");
    Tcl_Obj *cmd = NameOf(oPtr);
    Tcl_Obj *name = Held("m");

    /*
     * Once m was cached, its cache entry stays as a reservation; turning m
     * into a visibility-only record makes the name unknown, and the unknown
     * chain must neither fill that reservation nor hang on the name.
     */

    ASSERT_EQ(Call({cmd, name}), TCL_OK);
    ASSERT_NE(Cached(ChainCacheOf(oPtr), "m"), nullptr);
    VESK_FN(Tcl_NewMethod)(interp, oPtr, name, 1, nullptr, nullptr);

    for (int round = 0; round < 2; round++) {
	ASSERT_EQ(Call({cmd, name}), TCL_OK);
	EXPECT_TRUE(log.back().chainFlags & CHAIN_UNKNOWN);
	bool present;
	EXPECT_EQ(Cached(ChainCacheOf(oPtr), "m", &present), nullptr);
	EXPECT_TRUE(present);
	EXPECT_EQ(OnName(name), nullptr);
    }
    EXPECT_EQ(Trace(), "m@0 unknown@0 unknown@0");
}

TEST_F(DispatchTest, FilterMarkFollowsTheInnermostEntry)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    Tcl_Obj *cmd = NameOf(oPtr);
    Tcl_Obj *m2 = Held("m2");

    /*
     * When it filters m, the filter calls m2 on its object itself before
     * and after it continues; m calls m2 too. Only m's call is filtered.
     */

    DefineOn(oPtr, "f", "f", 1, [this, cmd, m2](Tcl_Interp *interp,
	    ObjectContext *context, int objc, Tcl_Obj *const *objv) {
	bool filteringM = strcmp(TclGetString(objv[1]), "m") == 0;
	if (filteringM && Call({cmd, m2}) != TCL_OK) {
	    return TCL_ERROR;
	}
	int code = Queries().invokeNext(interp, context, objc, objv, 2);
	if (code == TCL_OK && filteringM) {
	    code = Call({cmd, m2});
	}
	return code;
    });
    DefineOn(oPtr, "m", "m", 1, [this, cmd, m2](Tcl_Interp *,
	    ObjectContext *, int, Tcl_Obj *const *) {
	return Call({cmd, m2});
    });
    DefineOn(oPtr, "m2", "m2");
    SetObjectFilters(oPtr, {"f"});

    ASSERT_EQ(Call({cmd, Held("m")}), TCL_OK) << Result();
    EXPECT_EQ(Trace(), "f@0 m2@0 m@1 f@0 m2@1 m2@0");
    ASSERT_EQ(log.size(), 6u);

    static const struct {
	int isFiltering;
	bool inFilter;
	bool noFilters;
    } expected[] = {
	{1, true, false},	/* f filtering m */
	{0, true, true},	/* m2 called by the filter: unfiltered */
	{0, false, false},	/* m after next */
	{1, true, false},	/* f filtering m2 called by m */
	{0, false, false},	/* m2 after next */
	{0, true, true},	/* m2 called by the filter after next */
    };
    for (size_t i = 0; i < log.size(); i++) {
	SCOPED_TRACE(i);
	EXPECT_EQ(log[i].isFiltering, expected[i].isFiltering);
	EXPECT_EQ(log[i].inFilter, expected[i].inFilter);
	EXPECT_EQ((log[i].chainFlags & CHAIN_NO_FILTERS) != 0,
		expected[i].noFilters);
    }
    EXPECT_FALSE(oPtr->flags & OBJ_IN_FILTER);

    /*
     * The unfiltered chain is not what the next ordinary call of m2 gets.
     */

    log.clear();
    ASSERT_EQ(Call({cmd, m2}), TCL_OK);
    EXPECT_EQ(Trace(), "f@0 m2@1");
}

TEST_F(DispatchTest, StartClassRunsFromThatClassesEntry)
{
    DefineThreeLevels({}, Next(1), {});
    DefineOn(fPtr->classClass, "f", "f", 1, Next(2));
    SetObjectFilters(classObj, {"f"});
    Tcl_Obj *words[] = { Held("::ka::class"), Held("m") };
    auto core = VESK_FN(VeskObjectCmdCore);

    /*
     * The filter entry is declared by the start class but is skipped, as
     * is the object's own entry.
     */

    static const struct {
	bool rootClass;
	const char *trace;
    } cases[] = {
	{false, "cls@2 root@3"},
	{true, "root@3"},
    };
    /*
     * A call through "my" makes the object's private cache, which the
     * native calls then use.
     */

    Eval(std::string("namespace eval ") + classObj->namespacePtr->fullName
	    + " {my m}");
    ASSERT_NE(ChainCacheOf(classObj, true), nullptr);
    for (const auto &c : cases) {
	log.clear();
	Class *start = c.rootClass ? fPtr->objectClass : fPtr->classClass;
	ASSERT_EQ(core(classObj, interp, 2, words, 0,
		ChainCacheOf(classObj, true), start), TCL_OK) << Result();
	EXPECT_EQ(Trace(), c.trace);
	EXPECT_EQ(log[0].context->index, 0);
	EXPECT_EQ(Cached(ChainCacheOf(classObj, true), "m"), log[0].context);
    }

    /*
     * No entry of the start class: nothing runs.
     */

    log.clear();
    Tcl_Obj *own[] = { words[0], Held("ownOnly") };
    DefineOn(classObj, "ownOnly", "ownOnly");
    EXPECT_EQ(core(classObj, interp, 2, own, 0, ChainCacheOf(classObj, true),
	    fPtr->classClass), TCL_ERROR);
    EXPECT_EQ(Result(), "no valid method implementation");
    EXPECT_EQ(ErrorCode(), "VESK LOOKUP METHOD ownOnly");
    EXPECT_TRUE(log.empty());

    /*
     * The ordinary call still runs the whole chain from the filter.
     */

    ASSERT_EQ(Call({words[0], words[1]}), TCL_OK);
    EXPECT_EQ(Trace(), "f@0 own@1");
}

TEST_F(DispatchTest, StartClassRunHoldsTheChainsMethods)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    Method *own = DefineOn(oPtr, "m", "own");
    RecordingMethod *ownData = (RecordingMethod *) own->clientData;
    int deletionsDuringRun = -1;

    DefineOn(fPtr->objectClass, "m", "root", 1, [&](Tcl_Interp *interp,
	    ObjectContext *context, int, Tcl_Obj *const *) {
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
	deletionsDuringRun = ownData->deletions;
	EXPECT_EQ(Queries().object(context), oPtr);
	return TCL_OK;
    });

    Tcl_Obj *words[] = { NameOf(oPtr), Held("m") };
    EXPECT_EQ(VESK_FN(VeskObjectCmdCore)(oPtr, interp, 2, words, CHAIN_PUBLIC,
	    ChainCacheOf(oPtr), fPtr->objectClass), TCL_OK);
    EXPECT_EQ(Trace(), "root@1");
    EXPECT_EQ(deletionsDuringRun, 0);
    EXPECT_EQ(ownData->deletions, 1);
}

TEST_F(DispatchTest, NativeCallerWithoutCacheGetsNoCaching)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    DefineOn(oPtr, "m", "own");

    Tcl_Obj *words[] = { NameOf(oPtr), Held("m") };
    for (int i = 0; i < 2; i++) {
	EXPECT_EQ(VESK_FN(VeskObjectCmdCore)(oPtr, interp, 2, words, 0,
		NULL, NULL), TCL_OK);
    }
    EXPECT_EQ(Trace(), "own@0 own@0");
    EXPECT_EQ(ChainCacheOf(oPtr, true), nullptr);
    EXPECT_EQ(words[1]->typePtr, nullptr) << "no chain is left on the name";
}

TEST_F(DispatchTest, MethodDestroyingItsObjectKeepsTheRunAlive)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    Method *other = DefineOn(oPtr, "other", "other");
    RecordingMethod *otherData = (RecordingMethod *) other->clientData;
    RecordingMethod *ownData = nullptr;
    Method *own = DefineOn(oPtr, "m", "own", 1, [&](Tcl_Interp *interp,
	    ObjectContext *context, int objc, Tcl_Obj *const *objv) {
	Method *self = Queries().method(context);
	Tcl_DeleteCommandFromToken(interp, oPtr->command);

	/*
	 * The teardown gave up every method of the object: the one not in
	 * the chain is gone, the running one is held.
	 */

	EXPECT_TRUE(oPtr->flags & OBJ_DYING);
	EXPECT_EQ(otherData->deletions, 1);
	EXPECT_EQ(ownData->deletions, 0);
	int code = Queries().invokeNext(interp, context, objc, objv, 1);
	EXPECT_EQ(Queries().method(context), self);
	EXPECT_EQ(self->clientData, (ClientData) ownData);
	EXPECT_EQ(ownData->deletions, 0);
	Tcl_SetObjResult(interp, Tcl_NewStringObj("survived", -1));
	return code;
    });
    ownData = (RecordingMethod *) own->clientData;
    DefineOn(fPtr->objectClass, "m", "root");
    Tcl_Obj *name = Held("m");

    ASSERT_EQ(Call({NameOf(oPtr), name}), TCL_OK) << Result();
    EXPECT_EQ(Result(), "survived");
    EXPECT_EQ(Trace(), "own@0 root@1");
    EXPECT_EQ(ownData->deletions, 1);
    EXPECT_EQ(OnName(name), nullptr);	/* released, not cached */
}

/*
 * A native method that destroyed its object (no frame of its own keeps the
 * namespace alive) and continues the chain into a built-in that needs the
 * namespace: the built-in refuses, with its code.
 */

TEST_F(DispatchTest, ChainContinuedPastTheNamespaceIsRefused)
{
    Object *oPtr = NewObject();
    ASSERT_NE(oPtr, nullptr);
    DefineOn(oPtr, "varname", "own", 1, [&](Tcl_Interp *interp,
	    ObjectContext *context, int objc, Tcl_Obj *const *objv) {
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
	EXPECT_EQ(oPtr->namespacePtr, nullptr);
	return Queries().invokeNext(interp, context, objc, objv, 2);
    });
    ASSERT_EQ(Call({NameOf(oPtr), Held("varname"), Held("x")}), TCL_ERROR);
    EXPECT_EQ(Result(), "the object's namespace has been deleted");
    EXPECT_EQ(ErrorCode(), "VESK DELETED NAMESPACE");
}

TEST_F(DispatchTest, NestedCallOfTheSameMethodStartsAtTheFirstEntry)
{
    /*
     * The running entry (first or second) calls the same method on the
     * same object once more, with the name value that carries the chain.
     */

    static const struct {
	const char *nestFrom;
	const char *trace;
    } cases[] = {
	{"own", "own@0 own@0 cls@1 root@2 cls@1 root@2"},
	{"cls", "own@0 cls@1 own@0 cls@1 root@2 root@2"},
    };

    Tcl_Obj *cmd = Held("::ka::class");
    Tcl_Obj *name = Held("m");
    std::string nestFrom;
    int depth = 0;
    auto nesting = [&](const std::string &label) {
	return [&, label](Tcl_Interp *interp, ObjectContext *context,
		int objc, Tcl_Obj *const *objv) {
	    if (label == nestFrom && depth == 0) {
		int index = context->index;
		depth++;
		int code = Call({cmd, name});
		depth--;
		if (code != TCL_OK) {
		    return code;
		}
		EXPECT_EQ(context->index, index);
		EXPECT_EQ(Queries().skippedArgs(context), 2 - index);
	    }
	    return Queries().invokeNext(interp, context, objc, objv, 1);
	};
    };
    DefineThreeLevels(nesting("own"), nesting("cls"));

    for (const auto &c : cases) {
	SCOPED_TRACE(c.nestFrom);
	nestFrom = "";
	ASSERT_EQ(Call({cmd, name}), TCL_OK) << Result();	/* warm */
	nestFrom = c.nestFrom;
	log.clear();
	ASSERT_EQ(Call({cmd, name}), TCL_OK) << Result();
	EXPECT_EQ(Trace(), c.trace);
	CallChain *chainPtr = OnName(name);
	ASSERT_NE(chainPtr, nullptr);
	EXPECT_EQ(chainPtr->index, 0);
	EXPECT_EQ(chainPtr->skip, 2);
    }
}

/*
 * Counts the allocations the library asks Tcl for. The library reaches Tcl
 * through Tcl's stub table (the interpreter's stubTable), so while a counter
 * exists the table's allocation and value-creation entries are wrappers that
 * count and pass on. Tcl's own internal calls do not go through the table
 * and are not counted. The table lives in read-only memory after
 * relocation: its pages are made writable for the swap and given back
 * their original protection, as /proc/self/maps reports it, afterwards.
 */

class AllocationCounter {
public:
    static inline int count = 0;

    explicit AllocationCounter(Tcl_Interp *interp)
	: stubs((TclStubs *) ((Interp *) interp)->stubTable)
    {
	saved = *stubs;
	original = &saved;
	Protect(PROT_READ | PROT_WRITE);
	stubs->tcl_Alloc = [](unsigned int size) {
	    count++;
	    return original->tcl_Alloc(size);
	};
	stubs->tcl_Realloc = [](char *ptr, unsigned int size) {
	    count++;
	    return original->tcl_Realloc(ptr, size);
	};
	stubs->tcl_AttemptAlloc = [](unsigned int size) {
	    count++;
	    return original->tcl_AttemptAlloc(size);
	};
	stubs->tcl_AttemptRealloc = [](char *ptr, unsigned int size) {
	    count++;
	    return original->tcl_AttemptRealloc(ptr, size);
	};
	stubs->tcl_NewObj = []() {
	    count++;
	    return original->tcl_NewObj();
	};
	stubs->tcl_NewStringObj = [](const char *bytes, int length) {
	    count++;
	    return original->tcl_NewStringObj(bytes, length);
	};
	stubs->tcl_DuplicateObj = [](Tcl_Obj *objPtr) {
	    count++;
	    return original->tcl_DuplicateObj(objPtr);
	};
	stubs->tcl_NewListObj = [](int objc, Tcl_Obj *const objv[]) {
	    count++;
	    return original->tcl_NewListObj(objc, objv);
	};
	count = 0;
    }

    ~AllocationCounter()
    {
	*stubs = saved;
	Protect(protection);
    }

private:
    static inline const TclStubs *original = nullptr;
    TclStubs *stubs;
    TclStubs saved;
    int protection = PROT_READ;

    /*
     * Sets the protection of the table's pages, noting the one they had.
     */

    void
    Protect(int prot)
    {
	uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
	uintptr_t start = (uintptr_t) stubs & ~(page - 1);
	uintptr_t end = ((uintptr_t) (stubs + 1) + page - 1) & ~(page - 1);

	if (prot & PROT_WRITE) {
	    protection = ProtectionAt(start);
	}
	ASSERT_EQ(mprotect((void *) start, end - start, prot), 0);
    }

    static int
    ProtectionAt(uintptr_t address)
    {
	FILE *maps = fopen("/proc/self/maps", "r");
	unsigned long from, to;
	char perms[8];
	int prot = PROT_READ;

	while (maps != nullptr && fscanf(maps, "%lx-%lx %7s%*[^\n]", &from,
		&to, perms) == 3) {
	    if (address >= from && address < to) {
		prot = (perms[0] == 'r' ? PROT_READ : 0)
			| (perms[1] == 'w' ? PROT_WRITE : 0)
			| (perms[2] == 'x' ? PROT_EXEC : 0);
		break;
	    }
	}
	if (maps != nullptr) {
	    fclose(maps);
	}
	return prot;
    }
};

TEST_F(DispatchTest, WarmCallAllocatesNothing)
{
    MethodBody quiet = [](Tcl_Interp *interp, ObjectContext *context,
	    int objc, Tcl_Obj *const *objv) {
	return Queries().invokeNext(interp, context, objc, objv, 1);
    };
    DefineThreeLevels(quiet, quiet, quiet);
    Tcl_Obj *words[] = { Held("::ka::class"), Held("m"), Held("arg") };
    Tcl_CmdInfo info;
    ASSERT_TRUE(Tcl_GetCommandInfoFromToken(classObj->command, &info));
    auto call = [&]() {
	return info.objProc(info.objClientData, interp, 3, words);
    };

    int cold;
    {
	AllocationCounter counter(interp);
	ASSERT_EQ(call(), TCL_OK);
	cold = AllocationCounter::count;
    }
#ifndef VESK_SYSTEM_ALLOC
    /* The build of the chain is seen: the counter counts. */
    EXPECT_GT(cold, 0);
#endif

    int warm;
    {
	AllocationCounter counter(interp);
	for (int i = 0; i < 100; i++) {
	    ASSERT_EQ(call(), TCL_OK);
	}
	warm = AllocationCounter::count;
    }
    EXPECT_EQ(warm, 0) << "cold call: " << cold;
    EXPECT_EQ(log.size(), 3u * 101);
    EXPECT_EQ(OnName(words[1])->refCount, 2);
}

}  // namespace
