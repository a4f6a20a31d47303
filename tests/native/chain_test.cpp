/*
 * chain_test.cpp --
 *
 *	White-box tests of call-chain construction and caching: order of
 *	filters, mixins and multiple inheritance, visibility settling, the
 *	"unknown" fallback, growth past the entries kept in the record, reuse
 *	from name values and cache tables with the epochs that make them
 *	stale, nested calls of a running chain, and chains left on name values
 *	by other objects, dead objects and other interpreters.
 *
 *	Class graphs are wired directly in the records (with their back-links
 *	and the epoch changes the definition commands make), methods are made
 *	with a native method type that logs every entry it runs, and chains
 *	are reached by calling object commands and then reading the chain on
 *	the name value or in the object's cache.
 */

#include "fixture.h"
#include <deque>
#include <map>
#include <functional>
#include <vector>

namespace {

/*
 * What one method of the logging type does when it runs: an optional
 * action first, then (unless told not to) the rest of the chain.
 */

struct Behaviour {
    bool callNext = true;
    std::function<int(Tcl_Interp *)> action;
};

/*
 * One entry run, as the running entry saw its context.
 */

struct EntryRun {
    std::string entry;
    std::string chainText;	/* The whole chain, described. */
    CallChain *chain;
    Object *object;
    int index;
    int isFilter;
    int chainFlags;
    int globalEpoch;
    CallChain *chainOnName;	/* Chain carried by objv[1] meanwhile. */
};

class ChainTest;
ChainTest *activeTest = nullptr;

int LoggingCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv);

const MethodType loggingType = {
    1, "logging test method", LoggingCall, nullptr, nullptr
};

/*
 * The chain carried by a value of the method-name type, or null.
 */

CallChain *
ChainOn(Tcl_Obj *nameObj)
{
    if (nameObj->typePtr == nullptr
	    || strcmp(nameObj->typePtr->name, "Vesk method name") != 0) {
	return nullptr;
    }
    return (CallChain *) nameObj->internalRep.twoPtrValue.ptr1;
}

template <typename T>
T **
NewArray(const std::vector<T *> &items)
{
    if (items.empty()) {
	return nullptr;
    }
    T **array = (T **) VeskAlloc(items.size() * sizeof(T *));
    std::copy(items.begin(), items.end(), array);
    return array;
}

Class **
NewClasses(const std::vector<Class *> &classes)
{
    Class **array = NewClassArray((int) classes.size());
    std::copy(classes.begin(), classes.end(), array);
    return array;
}

Tcl_Obj **
NewNameArray(const std::vector<const char *> &names)
{
    std::vector<Tcl_Obj *> values;
    for (const char *name : names) {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(nameObj);
	values.push_back(nameObj);
    }
    return NewArray(values);
}

void
FreeNameArray(int count, Tcl_Obj **names)
{
    for (int i = 0; i < count; i++) {
	Tcl_DecrRefCount(names[i]);
    }
    if (names != nullptr) {
	VeskFree(names);
    }
}

class ChainTest : public VeskTest {
public:
    std::vector<EntryRun> runs;
    std::deque<Behaviour> behaviours;
    std::vector<Tcl_Obj *> heldValues;

    void SetUp() override {
	VeskTest::SetUp();
	activeTest = this;
    }

    void TearDown() override {
	for (Tcl_Obj *objPtr : heldValues) {
	    Tcl_DecrRefCount(objPtr);
	}
	VeskTest::TearDown();
	activeTest = nullptr;
    }

    /* A value held until the end of the test. */
    Tcl_Obj *Held(Tcl_Obj *objPtr) {
	Tcl_IncrRefCount(objPtr);
	heldValues.push_back(objPtr);
	return objPtr;
    }
    Tcl_Obj *Name(const char *name) {
	return Held(Tcl_NewStringObj(name, -1));
    }

    /*
     * A second reference to the chain on a name value, through a
     * duplicate of the value: it keeps the chain allocated so that a
     * rebuilt chain can never share its address.
     */
    CallChain *Hold(Tcl_Obj *nameObj) {
	return ChainOn(Held(Tcl_DuplicateObj(nameObj)));
    }

    Class *NewClass(const char *name) {
	Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp,
		fPtr->classClass, name, nullptr, -1, nullptr, 0);
	EXPECT_NE(oPtr, nullptr) << Tcl_GetStringResult(interp);
	return oPtr == nullptr ? nullptr : oPtr->asClass;
    }
    Object *NewObject(const char *name, Class *clsPtr) {
	Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp, clsPtr, name,
		nullptr, -1, nullptr, 0);
	EXPECT_NE(oPtr, nullptr) << Tcl_GetStringResult(interp);
	return oPtr;
    }

    Behaviour *Does(Behaviour behaviour) {
	behaviours.push_back(behaviour);
	return &behaviours.back();
    }
    /* A method that ends the run instead of continuing. */
    Behaviour *Stops() {
	Behaviour behaviour;
	behaviour.callNext = false;
	return Does(behaviour);
    }
    Method *Define(Class *clsPtr, const char *name, int isPublic = 1,
	    Behaviour *behaviour = nullptr) {
	return VESK_FN(Tcl_NewClassMethod)(interp, clsPtr,
		name == nullptr ? nullptr : Name(name), isPublic, &loggingType,
		behaviour != nullptr ? behaviour : Does({}));
    }
    Method *Define(Object *oPtr, const char *name, int isPublic = 1,
	    Behaviour *behaviour = nullptr) {
	return VESK_FN(Tcl_NewMethod)(interp, oPtr, Name(name), isPublic,
		&loggingType, behaviour != nullptr ? behaviour : Does({}));
    }
    /* A visibility-only record, as export and unexport make. */
    void Placeholder(Class *clsPtr, const char *name, int isPublic) {
	VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, Name(name), isPublic,
		nullptr, nullptr);
    }
    void Placeholder(Object *oPtr, const char *name, int isPublic) {
	VESK_FN(Tcl_NewMethod)(interp, oPtr, Name(name), isPublic, nullptr,
		nullptr);
    }

    /*
     * Relation changes made in the records, with the back-links and epoch
     * changes the definition commands make.
     */
    void SetSuperclasses(Class *clsPtr, const std::vector<Class *> &supers) {
	::SetSuperclasses(clsPtr, (int) supers.size(),
		NewClasses(supers));
	fPtr->epoch++;
    }
    void SetMixins(Class *clsPtr, const std::vector<Class *> &mixins) {
	SetClassMixins(clsPtr, (int) mixins.size(), NewClasses(mixins));
	fPtr->epoch++;
    }
    /*
     * An object's own relations are set by the definition command, which
     * also gives the object chain caches of its own or takes them away.
     */
    void DefineSelf(Object *oPtr, const char *what,
	    const std::vector<Tcl_Obj *> &words) {
	Tcl_Obj *script = Tcl_NewObj();

	Tcl_IncrRefCount(script);
	Tcl_ListObjAppendElement(interp, script, Tcl_NewStringObj(
		"::ka::define", -1));
	Tcl_ListObjAppendElement(interp, script, FullName(oPtr));
	Tcl_ListObjAppendElement(interp, script, Tcl_NewStringObj(what, -1));
	for (Tcl_Obj *word : words) {
	    Tcl_ListObjAppendElement(interp, script, word);
	}
	EXPECT_EQ(Tcl_EvalObjEx(interp, script, 0), TCL_OK)
		<< Tcl_GetStringResult(interp);
	Tcl_DecrRefCount(script);
    }
    Tcl_Obj *FullName(Object *oPtr) {
	Tcl_Obj *nameObj = Tcl_NewObj();

	Tcl_GetCommandFullName(interp, oPtr->command, nameObj);
	return nameObj;
    }
    void SetMixins(Object *oPtr, const std::vector<Class *> &mixins) {
	std::vector<Tcl_Obj *> words;

	for (Class *clsPtr : mixins) {
	    words.push_back(FullName(clsPtr->object));
	}
	DefineSelf(oPtr, "self.mixin", words);
    }
    void SetFilters(Class *clsPtr, const std::vector<const char *> &names) {
	FreeNameArray(clsPtr->numFilters, clsPtr->filters);
	clsPtr->filters = NewNameArray(names);
	clsPtr->numFilters = (int) names.size();
	fPtr->epoch++;
    }
    void SetFilters(Object *oPtr, const std::vector<const char *> &names) {
	std::vector<Tcl_Obj *> words;

	for (const char *name : names) {
	    words.push_back(Tcl_NewStringObj(name, -1));
	}
	DefineSelf(oPtr, "self.filter", words);
    }

    /*
     * Calls a method through the object's public command, or through its
     * "my" when viaMy is set, with the given name value.
     */
    int Call(Object *oPtr, Tcl_Obj *nameObj, bool viaMy = false) {
	Tcl_Obj *cmdObj = Tcl_NewObj();

	if (viaMy) {
	    Tcl_AppendStringsToObj(cmdObj, oPtr->namespacePtr->fullName,
		    "::my", NULL);
	} else {
	    Tcl_GetCommandFullName(interp, oPtr->command, cmdObj);
	}
	Tcl_Obj *objv[2] = { cmdObj, nameObj };
	Tcl_IncrRefCount(cmdObj);
	int code = Tcl_EvalObjv(interp, 2, objv, 0);
	Tcl_DecrRefCount(cmdObj);
	return code;
    }
    /* A call that must succeed; returns the entries run, in order. */
    std::string Ran(Object *oPtr, Tcl_Obj *nameObj, bool viaMy = false) {
	runs.clear();
	EXPECT_EQ(Call(oPtr, nameObj, viaMy), TCL_OK)
		<< Tcl_GetStringResult(interp);
	return Order();
    }
    std::string Order() {
	std::string order;
	for (const EntryRun &run : runs) {
	    order += (order.empty() ? "" : " ") + run.entry;
	}
	return order;
    }

    static Tcl_HashEntry *CacheEntry(Tcl_HashTable *cachePtr,
	    Tcl_Obj *nameObj) {
	return cachePtr == nullptr ? nullptr
		: Tcl_FindHashEntry(cachePtr, (char *) nameObj);
    }
    CallChain *Cached(Object *oPtr, Tcl_Obj *nameObj, bool viaMy = false) {
	Tcl_HashEntry *hPtr = CacheEntry(ChainCacheOf(oPtr, viaMy), nameObj);
	return hPtr == nullptr ? nullptr : (CallChain *) Tcl_GetHashValue(hPtr);
    }
    bool HasCacheEntry(Object *oPtr, Tcl_Obj *nameObj) {
	return CacheEntry(ChainCacheOf(oPtr), nameObj) != nullptr;
    }

    /*
     * An entry as "declarer.name"; a filter entry adds its filter
     * declarer in angle brackets (empty for the object's own filters).
     */
    std::string Describe(const ChainEntry &entry) {
	Method *mPtr = entry.method;
	Object *declarer = mPtr->declaringObject != nullptr
		? mPtr->declaringObject : mPtr->declaringClass->object;
	std::string text = Tcl_GetCommandName(interp, declarer->command);

	text += ".";
	text += mPtr->name != nullptr ? TclGetString(mPtr->name) : "()";
	if (entry.isFilter) {
	    text += "<";
	    if (entry.filterDeclarer != nullptr) {
		text += Tcl_GetCommandName(interp,
			entry.filterDeclarer->object->command);
	    }
	    text += ">";
	}
	return text;
    }
    std::string Describe(CallChain *chainPtr) {
	std::string text;
	for (int i = 0; i < chainPtr->numEntries; i++) {
	    text += (i ? " " : "") + Describe(chainPtr->entries[i]);
	}
	return text;
    }

    /*
     * The builtin "unknown" of the root object class, when the builtins
     * are installed: it closes every "unknown" chain.
     */
    std::string RootUnknown() {
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(&fPtr->objectClass->methods,
		(char *) fPtr->unknownName);
	if (hPtr == nullptr
		|| ((Method *) Tcl_GetHashValue(hPtr))->type == nullptr) {
	    return "";
	}
	return " object.unknown";
    }
};

int
LoggingCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    Behaviour *behaviour = (Behaviour *) clientData;
    ChainEntry &entry = context->entries[context->index];

    activeTest->runs.push_back({activeTest->Describe(entry),
	    activeTest->Describe(context), context,
	    context->object, context->index, entry.isFilter, context->flags,
	    context->globalEpoch, objc > 1 ? ChainOn(objv[1]) : nullptr});
    if (behaviour->action) {
	int code = behaviour->action(interp);
	if (code != TCL_OK) {
	    return code;
	}
    }
    if (!behaviour->callNext) {
	return TCL_OK;
    }
    return VESK_FN(Tcl_ObjectContextInvokeNext)(interp, context, objc, objv,
	    context->skip);
}

/*
 * The diamond: D has superclasses B and C, both of which have A.
 */

class DiamondTest : public ChainTest {
protected:
    Class *A, *B, *C, *D;

    void SetUp() override {
	ChainTest::SetUp();
	A = NewClass("::A");
	B = NewClass("::B");
	C = NewClass("::C");
	D = NewClass("::D");
	ASSERT_TRUE(A && B && C && D);
	SetSuperclasses(B, {A});
	SetSuperclasses(C, {A});
	SetSuperclasses(D, {B, C});
    }
};

}

TEST_F(DiamondTest, SharedAncestorRunsOnceAfterBothBranches)
{
    for (Class *clsPtr : {A, B, C, D}) {
	Define(clsPtr, "m");
    }
    Object *o = NewObject("::o", D);
    Tcl_Obj *m = Name("m");

    for (bool viaMy : {false, true}) {
	SCOPED_TRACE(viaMy ? "through my" : "through the object command");
	EXPECT_EQ(Ran(o, m, viaMy), "D.m B.m C.m A.m");
	CallChain *chainPtr = ChainOn(m);
	ASSERT_NE(chainPtr, nullptr);
	EXPECT_EQ(Describe(chainPtr), "D.m B.m C.m A.m");
	EXPECT_EQ(Cached(o, m, viaMy), chainPtr);
    }

    std::vector<Class *> ancestors(D->ancestors,
	    D->ancestors + D->numAncestors);
    EXPECT_EQ(ancestors, (std::vector<Class *>{B, C, A, fPtr->objectClass}));
    EXPECT_EQ(D->ancestorsEpoch, fPtr->epoch);

    /* Reordering the superclasses recomputes the list and the order. */
    SetSuperclasses(D, {C, B});
    EXPECT_EQ(Ran(o, m), "D.m C.m B.m A.m");
    ancestors.assign(D->ancestors, D->ancestors + D->numAncestors);
    EXPECT_EQ(ancestors, (std::vector<Class *>{C, B, A, fPtr->objectClass}));
}

TEST_F(DiamondTest, ConstructorAndDestructorChainsFollowTheSameOrder)
{
    /*
     * Without any constructor or destructor nothing runs (the chains are
     * null); with them, each runs once in hierarchy order.
     */

    Object *plain = VESK_FN(Tcl_NewObjectInstance)(interp, D, "::plain",
	    nullptr, 0, nullptr, 0);
    ASSERT_NE(plain, nullptr) << Tcl_GetStringResult(interp);
    Eval("rename ::plain {}");
    EXPECT_TRUE(runs.empty());

    for (Class *clsPtr : {A, B, C, D}) {
	clsPtr->constructor = Define(clsPtr, nullptr);
	clsPtr->destructor = Define(clsPtr, nullptr);
    }
    Object *o = VESK_FN(Tcl_NewObjectInstance)(interp, D, "::o", nullptr, 0,
	    nullptr, 0);
    ASSERT_NE(o, nullptr) << Tcl_GetStringResult(interp);
    EXPECT_EQ(Order(), "D.() B.() C.() A.()");
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs[0].chainFlags & CHAIN_CONSTRUCTOR);

    runs.clear();
    Eval("rename ::o {}");
    EXPECT_EQ(Order(), "D.() B.() C.() A.()");
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs[0].chainFlags & CHAIN_DESTRUCTOR);
}

TEST_F(DiamondTest, WholeChainWithFiltersAndMixins)
{
    Class *M = NewClass("::M");
    Class *X = NewClass("::X");
    Class *Y = NewClass("::Y");
    Object *o = NewObject("::o", D);

    SetMixins(o, {M});
    SetFilters(o, {"f"});
    SetMixins(D, {X});
    SetFilters(D, {"g"});
    SetMixins(B, {Y});
    Define(M, "f");
    Define(D, "g");
    for (Class *clsPtr : {M, X, Y, D, B, C, A}) {
	Define(clsPtr, "m");
    }
    Define(o, "m");

    Tcl_Obj *m = Name("m");
    const char *expected = "M.f<> D.g<D> M.m X.m Y.m o.m D.m B.m C.m A.m";

    EXPECT_EQ(Ran(o, m), expected);
    ASSERT_EQ(runs.size(), 10u);
    EXPECT_EQ(runs[0].isFilter + runs[1].isFilter + runs[2].isFilter, 2);
    CallChain *chainPtr = ChainOn(m);
    ASSERT_NE(chainPtr, nullptr);
    EXPECT_EQ(Describe(chainPtr), expected);
    EXPECT_NE(chainPtr->entries, chainPtr->staticEntries);
}

/*
 * Classes with one superclass share the sequence above it and keep no list
 * of their own; a class with several superclasses keeps one, built from its
 * superclasses' sequences, which may pass through single steps on the way.
 * The order is observed through the mixins of the ancestors, which join the
 * chain in ancestor order.
 */

TEST_F(ChainTest, SingleSuperclassChainsShareTheirAncestorSequence)
{
    std::map<std::string, Class *> c;
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G"}) {
	c[name] = NewClass((std::string("::") + name).c_str());
	Class *mixinPtr = NewClass((std::string("::M") + name).c_str());
	Define(mixinPtr, "m");
	SetMixins(c[name], {mixinPtr});
    }
    SetSuperclasses(c["B"], {c["A"]});
    SetSuperclasses(c["C"], {c["B"]});
    SetSuperclasses(c["D"], {c["A"]});
    SetSuperclasses(c["E"], {c["C"], c["D"]});
    SetSuperclasses(c["F"], {c["E"]});
    SetSuperclasses(c["G"], {c["F"]});
    Object *o = NewObject("::o", c["G"]);
    Tcl_Obj *m = Name("m");

    EXPECT_EQ(Ran(o, m), "MG.m MF.m ME.m MC.m MB.m MD.m MA.m");
    std::vector<Class *> ancestors(c["E"]->ancestors,
	    c["E"]->ancestors + c["E"]->numAncestors);
    EXPECT_EQ(ancestors, (std::vector<Class *>{c["C"], c["B"], c["D"],
	    c["A"], fPtr->objectClass}));
    for (const char *name : {"A", "B", "C", "D", "F", "G"}) {
	EXPECT_EQ(c[name]->numAncestors, 0) << name << " keeps no list";
    }

    /* A change below the shared part is seen by every class above. */
    SetSuperclasses(c["C"], {c["D"]});
    EXPECT_EQ(Ran(o, m), "MG.m MF.m ME.m MC.m MD.m MA.m");
    ancestors.assign(c["E"]->ancestors,
	    c["E"]->ancestors + c["E"]->numAncestors);
    EXPECT_EQ(ancestors, (std::vector<Class *>{c["C"], c["D"], c["A"],
	    fPtr->objectClass}));
}

TEST_F(ChainTest, EntriesBeyondTheRecordKeepTheirOrder)
{
    /*
     * A line of classes C1 <- C2 <- ... each defining m: the chain of an
     * instance of the last has one entry per class.
     */

    for (int length : {3, 4, 5, 7}) {
	SCOPED_TRACE(length);
	std::vector<Class *> line;
	std::string expected;

	for (int i = 1; i <= length; i++) {
	    std::string name = "::L" + std::to_string(length) + "_"
		    + std::to_string(i);
	    Class *clsPtr = NewClass(name.c_str());
	    if (!line.empty()) {
		SetSuperclasses(clsPtr, {line.back()});
	    }
	    Define(clsPtr, "m");
	    line.push_back(clsPtr);
	    expected = name.substr(2) + ".m" + (expected.empty() ? "" : " ")
		    + expected;
	}
	std::string objName = "::line" + std::to_string(length);
	Object *o = NewObject(objName.c_str(), line.back());
	Tcl_Obj *m = Name("m");

	EXPECT_EQ(Ran(o, m), expected);
	CallChain *chainPtr = ChainOn(m);
	ASSERT_NE(chainPtr, nullptr);
	EXPECT_EQ(chainPtr->numEntries, length);
	EXPECT_EQ(Describe(chainPtr), expected);
	EXPECT_EQ(chainPtr->entries == chainPtr->staticEntries,
		length <= CHAIN_STATIC_ENTRIES);
    }
}

TEST_F(ChainTest, PerObjectDefinitionSettlesVisibility)
{
    /*
     * K defines an exported m and an unknown handler. What the object
     * itself has under the name m decides, for a public call, whether m
     * is visible at all, whatever K exports.
     */

    struct Case {
	const char *what;
	int perObject;		/* 0 nothing, 1 method, 2 placeholder */
	int isPublic;
	bool viaMy;
	const char *expected;
    } cases[] = {
	{"nothing, public call", 0, 0, false, "K.m"},
	{"unexported method, public call", 1, 0, false, "K.unknown"},
	{"unexported method, private call", 1, 0, true, "o.m K.m"},
	{"unexported placeholder, public call", 2, 0, false, "K.unknown"},
	{"unexported placeholder, private call", 2, 0, true, "K.m"},
	{"exported placeholder, public call", 2, 1, false, "K.m"},
	{"exported method, public call", 1, 1, false, "o.m K.m"},
    };

    Class *K = NewClass("::K");
    Define(K, "m");
    Define(K, "unknown", 0, Stops());

    for (const Case &c : cases) {
	SCOPED_TRACE(c.what);
	Object *o = NewObject("::o", K);
	if (c.perObject == 1) {
	    Define(o, "m", c.isPublic);
	} else if (c.perObject == 2) {
	    Placeholder(o, "m", c.isPublic);
	}
	Tcl_Obj *m = Name("m");

	EXPECT_EQ(Ran(o, m, c.viaMy), c.expected);
	bool unknown = std::string(c.expected) == "K.unknown";
	ASSERT_FALSE(runs.empty());
	EXPECT_EQ((runs[0].chainFlags & CHAIN_UNKNOWN) != 0, unknown);
	EXPECT_EQ(ChainOn(m) == nullptr, unknown)
		<< "only chains that found the name are kept";
	Eval("rename ::o {}");
    }
}

TEST_F(ChainTest, EachWalkSettlesVisibilityOnItsOwn)
{
    /*
     * Without a per-object definition, the mixin's exported m enters a
     * public call's chain while the class's unexported m is left out; a
     * private call gets both. A name that only a placeholder defines is
     * not found at all.
     */

    Class *K = NewClass("::K");
    Class *MX = NewClass("::MX");
    Define(K, "m", 0);
    Define(MX, "m", 1);
    Placeholder(K, "p", 1);
    Define(K, "unknown", 0, Stops());
    Object *o = NewObject("::o", K);
    SetMixins(o, {MX});

    struct Case {
	const char *name;
	bool viaMy;
	const char *expected;
    } cases[] = {
	{"m", false, "MX.m"},
	{"m", true, "MX.m K.m"},
	{"p", false, "K.unknown"},
	{"p", true, "K.unknown"},
    };
    for (const Case &c : cases) {
	SCOPED_TRACE(std::string(c.name) + (c.viaMy ? " via my" : ""));
	EXPECT_EQ(Ran(o, Name(c.name), c.viaMy), c.expected);
    }
}

TEST_F(ChainTest, UnknownChainKeepsFiltersInFrontAndIsNeverCached)
{
    /*
     * The unknown handlers are found whatever their export state; the
     * chain is flagged, stamped -1, and neither cached nor attached.
     */

    Class *A = NewClass("::A");
    Class *K = NewClass("::K");
    SetSuperclasses(K, {A});
    SetFilters(K, {"f"});
    Define(K, "f", 0);
    Define(K, "unknown", 0);
    Define(A, "unknown", 0, Stops());
    Object *o = NewObject("::o", K);
    Tcl_Obj *name = Name("nosuch");

    for (int round = 0; round < 2; round++) {
	SCOPED_TRACE(round);
	EXPECT_EQ(Ran(o, name), "K.f<K> K.unknown A.unknown");
	ASSERT_EQ(runs.size(), 3u);
	EXPECT_EQ(runs[0].chainText,
		"K.f<K> K.unknown A.unknown" + RootUnknown());
	EXPECT_EQ(runs[0].chainFlags, CHAIN_PUBLIC | CHAIN_UNKNOWN);
	EXPECT_EQ(runs[0].globalEpoch, -1);
	EXPECT_EQ(runs[1].chain, runs[0].chain);
	EXPECT_EQ(ChainOn(name), nullptr);
	EXPECT_FALSE(HasCacheEntry(o, name));
    }
}

TEST_F(ChainTest, ClassFilterNamedTwiceIsWalkedOnce)
{
    struct Case {
	const char *what;
	bool objectFilter;
	const char *expected;
    } cases[] = {
	{"class and superclass name f", false, "K1.f<K2> K1.g<K2> K1.m"},
	{"the object names f as well", true, "K1.f<> K1.g<K2> K1.m"},
    };

    /*
     * Were K1's f walked again, its entry would move behind g.
     */

    Class *K1 = NewClass("::K1");
    Class *K2 = NewClass("::K2");
    SetSuperclasses(K2, {K1});
    SetFilters(K1, {"f"});
    SetFilters(K2, {"f", "g"});
    Define(K1, "f");
    Define(K1, "g");
    Define(K1, "m");

    for (const Case &c : cases) {
	SCOPED_TRACE(c.what);
	Object *o = NewObject("::o", K2);
	if (c.objectFilter) {
	    SetFilters(o, {"f"});
	}
	Tcl_Obj *m = Name("m");

	EXPECT_EQ(Ran(o, m), c.expected);
	ASSERT_NE(ChainOn(m), nullptr);
	EXPECT_EQ(Describe(ChainOn(m)), c.expected);
	Eval("rename ::o {}");
    }
}

TEST_F(ChainTest, CallFromInsideAFilterIsUnfilteredAndNeverReused)
{
    /*
     * The filter f calls m2 on its own object once. That call gets a chain
     * without filters, flagged CHAIN_NO_FILTERS, which is never cached:
     * the outer call's chain fills the reservation.
     */

    Class *K = NewClass("::K");
    SetFilters(K, {"f"});
    Behaviour *filter = Does({});
    Define(K, "f", 1, filter);
    Define(K, "m2");
    Object *o = NewObject("::o", K);
    Tcl_Obj *m2 = Name("m2");
    int nested = 1;

    filter->action = [&](Tcl_Interp *ip) {
	return nested-- > 0 ? Tcl_Eval(ip, "::o m2") : TCL_OK;
    };

    EXPECT_EQ(Ran(o, m2), "K.f<K> K.m2 K.m2");
    ASSERT_EQ(runs.size(), 3u);
    const EntryRun &inner = runs[1];
    EXPECT_EQ(inner.chainFlags, CHAIN_PUBLIC | CHAIN_NO_FILTERS);
    EXPECT_EQ(inner.isFilter, 0);
    EXPECT_EQ(inner.chainText, "K.m2");
    EXPECT_EQ(runs[2].chainFlags, CHAIN_PUBLIC);

    CallChain *parked = Cached(o, m2);
    ASSERT_NE(parked, nullptr);
    EXPECT_FALSE(parked->flags & CHAIN_NO_FILTERS);

    /* Both the value and a fresh name go through the filter again. */
    EXPECT_EQ(Ran(o, m2), "K.f<K> K.m2");
    EXPECT_EQ(runs[0].chainFlags, CHAIN_PUBLIC);
    EXPECT_EQ(Ran(o, Name("m2")), "K.f<K> K.m2");
    EXPECT_FALSE(Cached(o, m2)->flags & CHAIN_NO_FILTERS);
}

TEST_F(ChainTest, WarmChainIsReusedFromTheNameValue)
{
    Class *K = NewClass("::K");
    Define(K, "m");
    Object *o = NewObject("::o", K);
    Tcl_Obj *m = Name("m");

    Ran(o, m);
    CallChain *chainPtr = ChainOn(m);
    ASSERT_NE(chainPtr, nullptr);
    EXPECT_EQ(Cached(o, m), chainPtr);
    EXPECT_EQ(chainPtr->refCount, 2) << "the cache entry and the name value";

    for (int i = 0; i < 3; i++) {
	Ran(o, m);
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(runs[0].chain, chainPtr);
	EXPECT_EQ(runs[0].chainOnName, chainPtr);
	EXPECT_EQ(ChainOn(m), chainPtr);
	EXPECT_EQ(chainPtr->refCount, 2);
	EXPECT_EQ(chainPtr->index, 0);
    }

    /* Another value of the same name takes it out of the cache table. */
    Tcl_Obj *other = Name("m");
    Ran(o, other);
    EXPECT_EQ(runs[0].chain, chainPtr);
    EXPECT_EQ(Cached(o, m), chainPtr);
    EXPECT_EQ(ChainOn(other), chainPtr);
    EXPECT_EQ(chainPtr->refCount, 3);
}

TEST_F(ChainTest, EpochChangesMakeCachedChainsStale)
{
    /*
     * Two plain objects of unrelated classes P and Q. A class-level change
     * anywhere makes both objects' chains stale; a per-object change only
     * that object's, whose calls then get chains of its own while its class
     * keeps the shared one for its other instances.
     */

    struct Case {
	const char *what;
	std::function<void(ChainTest *, Object *, Class *)> change;
	bool otherStale;
    } cases[] = {
	{"class method on an unrelated class",
	    [](ChainTest *t, Object *, Class *Z) { t->Define(Z, "zz"); },
	    true},
	{"class filters of an unrelated class",
	    [](ChainTest *t, Object *, Class *Z) { t->SetFilters(Z, {"zz"}); },
	    true},
	{"per-object method",
	    [](ChainTest *t, Object *o1, Class *) { t->Define(o1, "zz"); },
	    false},
	{"per-object mixin",
	    [](ChainTest *t, Object *o1, Class *) {
		t->SetMixins(o1, {t->NewClass(nullptr)});
	    },
	    false},
	{"per-object filter",
	    [](ChainTest *t, Object *o1, Class *) {
		t->SetFilters(o1, {"zz"});
	    },
	    false},
    };

    Class *Z = NewClass("::Z");

    int round = 0;
    for (const Case &c : cases) {
	SCOPED_TRACE(c.what);
	std::string suffix = std::to_string(round++);
	Class *P = NewClass(("::P" + suffix).c_str());
	Class *Q = NewClass(("::Q" + suffix).c_str());
	Define(P, "m");
	Define(Q, "m");
	Object *o1 = NewObject(("::o1_" + suffix).c_str(), P);
	Object *o2 = NewObject(("::o2_" + suffix).c_str(), Q);
	Tcl_Obj *m1 = Name("m");
	Tcl_Obj *m2 = Name("m");

	Ran(o1, m1);
	Ran(o2, m2);
	CallChain *old1 = Hold(m1);
	CallChain *old2 = Hold(m2);
	ASSERT_TRUE(old1 && old2);
	EXPECT_EQ(old1->sharedClass, P);
	EXPECT_EQ(old2->sharedClass, Q);

	c.change(this, o1, Z);
	EXPECT_EQ(Ran(o1, m1), "P" + suffix + ".m");
	EXPECT_EQ(Ran(o2, m2), "Q" + suffix + ".m");

	EXPECT_NE(ChainOn(m1), old1);
	EXPECT_EQ(ChainOn(m2) != old2, c.otherStale);
	for (auto [o, m] : {std::pair{o1, m1}, std::pair{o2, m2}}) {
	    CallChain *chainPtr = ChainOn(m);
	    EXPECT_EQ(chainPtr->globalEpoch, fPtr->epoch);
	    if ((o->flags & OBJ_OWN_CHAINS)) {
		EXPECT_EQ(chainPtr->sharedClass, nullptr);
		EXPECT_EQ(chainPtr->objectEpoch, o->epoch);
	    } else {
		EXPECT_EQ(chainPtr->sharedClass, o->selfClass);
	    }
	    EXPECT_EQ(Cached(o, m), chainPtr);
	}
	EXPECT_EQ((o1->flags & OBJ_OWN_CHAINS) != 0, !c.otherStale);
	EXPECT_EQ(o2->flags & OBJ_OWN_CHAINS, 0);

	/*
	 * After a class-level change only the test holds the old chain; after
	 * a per-object change P's cache still has it for P's plain instances.
	 */

	EXPECT_EQ(old1->refCount, c.otherStale ? 1 : 2);
	EXPECT_EQ(old1 == Cached(NewObject(nullptr, P), m1), !c.otherStale);
    }
}

TEST_F(ChainTest, ChainOnANameValueServesThePlainInstancesOfItsClass)
{
    /*
     * The value carries the chain that o1, a plain instance of K, ran. A
     * call on any plain instance of K uses it as it is; a call on an object
     * with definitions of its own, or any call once the chain is stale,
     * drops it from the value before the run.
     */

    struct Case {
	const char *what;
	bool callOther;
	bool otherHasOwn;
	int stale;		/* 0 current, 1 class-level, 2 o1's own */
	bool reused;
	int refsGone;		/* The value's; K's cache's when stale. */
    } cases[] = {
	{"current chain, same object", false, false, 0, true, 0},
	{"current chain, other plain object", true, false, 0, true, 0},
	{"current chain, other object with its own", true, true, 0, false, 1},
	{"class-level change, other object", true, false, 1, false, 2},
	{"own change, same object", false, false, 2, false, 1},
    };

    int round = 0;
    for (const Case &c : cases) {
	SCOPED_TRACE(c.what);
	std::string suffix = std::to_string(round++);
	Class *K = NewClass(("::K" + suffix).c_str());
	Define(K, "m");
	Object *o1 = NewObject(("::o1_" + suffix).c_str(), K);
	Object *o2 = NewObject(("::o2_" + suffix).c_str(), K);
	Tcl_Obj *m = Name("m");

	if (c.otherHasOwn) {
	    Define(o2, "own");
	}
	Ran(o1, m);
	CallChain *chainPtr = Hold(m);
	ASSERT_NE(chainPtr, nullptr);
	if (c.stale == 1) {
	    Define(K, "zz");
	} else if (c.stale == 2) {
	    Define(o1, "zz");
	}
	int refsBefore = chainPtr->refCount;
	Object *target = c.callOther ? o2 : o1;

	Ran(target, m);
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(runs[0].object, target);
	EXPECT_EQ(runs[0].chain == chainPtr, c.reused);
	EXPECT_EQ(runs[0].chainOnName, c.reused ? chainPtr : nullptr);
	EXPECT_EQ(chainPtr->refCount, refsBefore - c.refsGone);
	EXPECT_EQ(ChainOn(m)->sharedClass,
		(target->flags & OBJ_OWN_CHAINS) ? nullptr : K);
    }
}

TEST_F(ChainTest, ChainOfADeletedObjectIsNeverReused)
{
    /*
     * The value outlives the object its chain was built for. An object
     * with definitions of its own gets chains of its own: the serial is
     * read from the chain, never from the dead record, and the next such
     * object (which may even get the same address) builds its own chain.
     * The chain of a plain instance is its class's and serves the next
     * plain instance.
     */

    for (bool own : {true, false}) {
	SCOPED_TRACE(own ? "objects with their own" : "plain objects");
	std::string suffix = own ? "own" : "plain";
	Class *K = NewClass(("::K" + suffix).c_str());
	Define(K, "m");
	Object *o1 = NewObject("::o1", K);
	Tcl_Obj *m = Name("m");

	if (own) {
	    Define(o1, "own");
	}
	Ran(o1, m);
	CallChain *chainPtr = Hold(m);
	ASSERT_NE(chainPtr, nullptr);
	int deadSerial = o1->serial;
	Eval("rename ::o1 {}");

	Object *o2 = NewObject("::o2", K);
	if (own) {
	    Define(o2, "own");
	}
	EXPECT_EQ(Ran(o2, m), "K" + suffix + ".m");
	EXPECT_EQ(runs[0].chain == chainPtr, !own);
	if (own) {
	    EXPECT_EQ(chainPtr->objectSerial, deadSerial);
	    EXPECT_EQ(ChainOn(m)->objectSerial, o2->serial);
	}
	Eval("rename ::o2 {}");
    }
}

TEST_F(ChainTest, ChainOnANameValueIsNotTakenAcrossInterpreters)
{
    /*
     * Two interpreters built the same way have objects with equal serials
     * and equal epochs; a name value passed from one to the other must not
     * hand the first interpreter's chain to the second's object.
     */

    Class *K = NewClass("::K");
    Define(K, "m");
    Object *o = NewObject("::o", K);

    Tcl_Interp *second = NewVeskInterp();
    ASSERT_NE(second, nullptr);
    Foundation *secondFoundation = (Foundation *) Tcl_GetAssocData(second,
	    VESK_FOUNDATION_KEY, nullptr);
    Object *k2 = VESK_FN(Tcl_NewObjectInstance)(second,
	    secondFoundation->classClass, "::K", nullptr, -1, nullptr, 0);
    ASSERT_NE(k2, nullptr);
    VESK_FN(Tcl_NewClassMethod)(second, k2->asClass, Name("m"), 1,
	    &loggingType, Does({}));
    Object *o2 = VESK_FN(Tcl_NewObjectInstance)(second, k2->asClass, "::o",
	    nullptr, -1, nullptr, 0);
    ASSERT_NE(o2, nullptr);
    ASSERT_EQ(o2->serial, o->serial);
    ASSERT_EQ(secondFoundation->epoch, fPtr->epoch);

    Tcl_Obj *m = Name("m");
    Ran(o, m);
    ASSERT_NE(ChainOn(m), nullptr);

    runs.clear();
    Tcl_Obj *objv[2] = { Name("::o"), m };
    EXPECT_EQ(Tcl_EvalObjv(second, 2, objv, 0), TCL_OK)
	    << Tcl_GetStringResult(second);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].object, o2);
    EXPECT_EQ(runs[0].chain->object, o2);
    EXPECT_EQ(ChainOn(m)->object, o2);
    Tcl_DeleteInterp(second);
}

TEST_F(ChainTest, NestedCallOfARunningChainStartsAtItsFirstEntry)
{
    /*
     * K.m continues to A.m, which calls m on the same object once more.
     * The outer chain is past its first entry by then, so the nested call
     * must get a chain of its own that starts at the first entry, whether
     * it comes with the same name value (which carries the running chain)
     * or with a fresh one (which finds it in the cache table). A nested
     * call made while the outer run is still at its first entry gets its
     * own chain too: runs of one chain need not nest (a coroutine may
     * suspend one while another goes on). The outer run must continue from
     * where it was.
     */

    struct Case {
	const char *what;
	bool fromFirstEntry;
	bool sameValue;
    } cases[] = {
	{"past the first entry, same name value", false, true},
	{"past the first entry, fresh name value", false, false},
	{"at the first entry, same name value", true, true},
    };

    int round = 0;
    for (const Case &c : cases) {
	SCOPED_TRACE(c.what);
	std::string suffix = std::to_string(round++);
	Class *A = NewClass(("::A" + suffix).c_str());
	Class *K = NewClass(("::K" + suffix).c_str());
	SetSuperclasses(K, {A});
	std::string objName = "::o" + suffix;
	Object *o = NewObject(objName.c_str(), K);
	Tcl_Obj *m = Name("m");
	int nested = 0;

	Behaviour *caller = Does({});
	caller->action = [&, o, m](Tcl_Interp *) -> int {
	    if (nested-- <= 0) {
		return TCL_OK;
	    }
	    return Call(o, c.sameValue ? m : Name("m"));
	};
	Define(K, "m", 1, c.fromFirstEntry ? caller : Does({}));
	Define(A, "m", 1, c.fromFirstEntry ? Does({}) : caller);

	Ran(o, m);
	Ran(o, m);
	CallChain *chainPtr = ChainOn(m);
	ASSERT_NE(chainPtr, nullptr);
	ASSERT_EQ(Cached(o, m), chainPtr);

	nested = 1;
	std::string prefix = "K" + suffix + ".m ";
	std::string inner = prefix + "A" + suffix + ".m";
	std::string expected = c.fromFirstEntry
		? prefix + inner + " A" + suffix + ".m"
		: inner + " " + inner;
	EXPECT_EQ(Ran(o, m), expected);
	ASSERT_EQ(runs.size(), 4u);

	/* Each run saw its own positions: 0 then 1, inner and outer. */
	int outerSecond = c.fromFirstEntry ? 3 : 1;
	int innerFirst = c.fromFirstEntry ? 1 : 2;
	EXPECT_EQ(runs[0].index, 0);
	EXPECT_EQ(runs[outerSecond].index, 1);
	EXPECT_EQ(runs[innerFirst].index, 0);
	EXPECT_EQ(runs[innerFirst + 1].index, 1);
	EXPECT_EQ(runs[0].chain, chainPtr);
	EXPECT_EQ(runs[outerSecond].chain, chainPtr);
	EXPECT_NE(runs[innerFirst].chain, chainPtr);

	/* The outer chain ends at rest, still cached and on the value. */
	EXPECT_EQ(chainPtr->index, 0);
	EXPECT_EQ(Cached(o, m), chainPtr);
	EXPECT_EQ(ChainOn(m), chainPtr);
	EXPECT_EQ(chainPtr->refCount, 2);
    }
}

TEST_F(ChainTest, NoImplementationAndNoUnknownGivesNoChain)
{
    /*
     * With the root's "unknown" taken out of its table for the test, a name
     * found nowhere gives no chain, even when filters were collected for
     * it, and nothing is cached.
     */

    Tcl_HashEntry *rootEntry = Tcl_FindHashEntry(&fPtr->objectClass->methods,
	    (char *) fPtr->unknownName);
    Method *rootUnknown = nullptr;
    if (rootEntry != nullptr) {
	rootUnknown = (Method *) Tcl_GetHashValue(rootEntry);
	Tcl_DeleteHashEntry(rootEntry);
    }

    Class *K = NewClass("::K");
    SetFilters(K, {"f"});
    Define(K, "f");
    Object *o = NewObject("::o", K);
    Tcl_Obj *name = Name("nosuch");

    runs.clear();
    EXPECT_EQ(Call(o, name), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "impossible to invoke method "
	    "\"nosuch\": no defined method or unknown method");
    EXPECT_TRUE(runs.empty()) << "the filter does not run either";
    EXPECT_EQ(ChainOn(name), nullptr);
    EXPECT_FALSE(HasCacheEntry(o, name));

    if (rootUnknown != nullptr) {
	int isNew;
	Tcl_SetHashValue(Tcl_CreateHashEntry(&fPtr->objectClass->methods,
		(char *) fPtr->unknownName, &isNew), rootUnknown);
    }
}

TEST_F(ChainTest, ChainOfADeletedInterpreterIsNeverReused)
{
    /*
     * A name value keeps the chain it carries after the interpreter whose
     * class's plain instances ran it is deleted. An interpreter set up the
     * same way afterwards has a class and an object with the same serials
     * and the same epochs; it must build its own chain, never take the old
     * one (whose methods are gone), even if its class got the old one's
     * address.
     */

    Tcl_Obj *m = Name("m");
    Object *objects[2];
    Class *classes[2];

    for (int round = 0; round < 2; round++) {
	SCOPED_TRACE(round);
	Tcl_Interp *other = NewVeskInterp();
	ASSERT_NE(other, nullptr);
	Foundation *otherFoundation = (Foundation *) Tcl_GetAssocData(other,
		VESK_FOUNDATION_KEY, nullptr);
	Object *k = VESK_FN(Tcl_NewObjectInstance)(other,
		otherFoundation->classClass, "::K", nullptr, -1, nullptr, 0);
	ASSERT_NE(k, nullptr);
	VESK_FN(Tcl_NewClassMethod)(other, k->asClass, Name("m"), 1,
		&loggingType, Does({}));
	objects[round] = VESK_FN(Tcl_NewObjectInstance)(other, k->asClass,
		"::o", nullptr, -1, nullptr, 0);
	ASSERT_NE(objects[round], nullptr);

	runs.clear();
	Tcl_Obj *objv[2] = { Name("::o"), m };
	EXPECT_EQ(Tcl_EvalObjv(other, 2, objv, 0), TCL_OK)
		<< Tcl_GetStringResult(other);
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(runs[0].object, objects[round]);
	ASSERT_NE(ChainOn(m), nullptr);
	classes[round] = k->asClass;
	EXPECT_EQ(ChainOn(m)->sharedClass, classes[round]);
	Tcl_DeleteInterp(other);

	/*
	 * Read after the interpreter is gone: the class record of the plain
	 * instance's chain must still be, dismantled.
	 */

	EXPECT_EQ(ChainOn(m)->sharedClass->flags & CLS_DYING, CLS_DYING);
    }
    EXPECT_NE(classes[0], classes[1])
	    << "the value's chain keeps the first class record allocated";
}

TEST_F(ChainTest, PlainInstancesKeepNoChainCacheOfTheirOwn)
{
    /*
     * Constructors with "my variable", public calls and calls through "my"
     * on plain instances leave their chains in the class, none in the
     * objects; an object gets caches of its own with its first definition
     * of its own and gives their tables up with its last.
     */

    Eval("::ka::class create ::K {"
	    " constructor {} {my variable x y; set x 1; set y 2};"
	    " method m {} {my helper};"
	    " method helper {} {my variable x; return $x}}");
    Eval("::K create ::k1; ::K create ::k2; ::k1 m; ::k2 m; ::k1 m");
    Object *k1 = ObjectNamed("::k1");
    Object *k2 = ObjectNamed("::k2");
    Class *K = ObjectNamed("::K")->asClass;
    Tcl_Obj *m = Name("m");

    for (Object *o : {k1, k2}) {
	EXPECT_EQ(o->extrasPtr, nullptr);
	EXPECT_EQ(o->flags & OBJ_OWN_CHAINS, 0);
    }
    for (const char *name : {"helper", "variable"}) {
	CallChain *chainPtr = Cached(k1, Name(name), true);
	ASSERT_NE(chainPtr, nullptr) << name;
	EXPECT_EQ(chainPtr->sharedClass, K) << name;
    }
    CallChain *shared = Cached(k1, m);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->sharedClass, K);
    EXPECT_EQ(Cached(k2, m), shared);

    Eval("::ka::define ::k1 self.method own {} {return own}; ::k1 m");
    ASSERT_NE(k1->extrasPtr, nullptr);
    EXPECT_EQ(k1->flags & OBJ_OWN_CHAINS, OBJ_OWN_CHAINS);
    CallChain *own = Cached(k1, m);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->sharedClass, nullptr);
    EXPECT_EQ(Cached(k2, m), shared);

    Eval("::ka::define ::k1 self.method own {} {}");
    EXPECT_EQ(k1->flags & OBJ_OWN_CHAINS, 0);
    for (Tcl_HashTable *tablePtr : k1->extrasPtr->chainCaches.tables) {
	EXPECT_EQ(tablePtr, nullptr);
    }
    EXPECT_EQ(Call(k1, m), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_EQ(ChainOn(m), shared);
    Eval("::K destroy");
}
