/*
 * define_test.cpp --
 *
 *	White-box checks of the definition subcommands: the back-links kept on
 *	the other side of every relation, the epochs each change advances (and
 *	that failures advance none), the visibility-only records of export and
 *	unexport, and VeskGetDefineCmdContext as a native subcommand sees it.
 */

#include "fixture.h"
#include <vector>

namespace {

// Turns a counted array into a vector so that one EXPECT_EQ checks length, order and content. A
// count of 0 gives an empty vector, even for a null array.
template <typename T>
std::vector<T *>
Listed(int count, T **array)
{
    return std::vector<T *>(array, array + count);
}

// Returns a count and not a yes or no, because an object can be listed several times: with "mixin
// M M" it appears twice among M's instances.
int
Occurrences(int count, Object **array, Object *oPtr)
{
    int n = 0;

    for (int i = 0; i < count; i++) {
	n += (array[i] == oPtr);
    }
    return n;
}

/*
 * A native definition subcommand: records what VeskGetDefineCmdContext
 * answers.
 */

Object *probedContext;

// Returns TCL_OK even when no context was found, so the script succeeds and the message left in
// the interpreter can be checked afterwards.
int
ProbeCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const *)
{
    probedContext = VESK_FN(VeskGetDefineCmdContext)(interp);
    return TCL_OK;
}

class DefineTest : public VeskTest {
protected:
    // Gives nullptr both for an unknown name and for an object that is not a class.
    Class *ClassNamed(const char *name) {
	Object *oPtr = ObjectNamed(name);
	return oPtr ? oPtr->asClass : nullptr;
    }
};

} // namespace

TEST_F(DefineTest, SuperclassKeepsSubclassBackLinks)
{
    Eval("::ka::class create A; ::ka::class create B; ::ka::class create K");
    Class *a = ClassNamed("::A"), *b = ClassNamed("::B"), *k = ClassNamed("::K");

    Eval("::ka::define K superclass A B");
    EXPECT_EQ(Listed(k->numSuperclasses, k->superclasses),
	    (std::vector<Class *>{a, b}));
    EXPECT_EQ(Listed(a->numSubclasses, a->subclasses),
	    (std::vector<Class *>{k}));
    EXPECT_EQ(Listed(b->numSubclasses, b->subclasses),
	    (std::vector<Class *>{k}));
    // A, B and K all began as subclasses of the root object class. K has moved below A and B,
    // which leaves 2.
    EXPECT_EQ(fPtr->objectClass->numSubclasses, 2);

    // The new list replaces the old one: A must lose its link, and B, present in both lists, must
    // end with one link and not two.
    Eval("::ka::define K superclass B");
    EXPECT_EQ(Listed(k->numSuperclasses, k->superclasses),
	    (std::vector<Class *>{b}));
    EXPECT_EQ(a->numSubclasses, 0);
    EXPECT_EQ(Listed(b->numSubclasses, b->subclasses),
	    (std::vector<Class *>{k}));
}

TEST_F(DefineTest, FailedRelationsChangeNothing)
{
    // Puts K in the middle of the relations: D inherits from it, M mixes it in, and K has a
    // superclass, a mixin and a filter of its own. Naming D or M as K's superclass would then
    // close a cycle.
    Eval("foreach c {A K D M} {::ka::class create $c}\n"
	    "::ka::define D superclass K\n"
	    "::ka::define M mixin K\n"
	    "::ka::define K {superclass A; mixin A; filter f}\n"
	    "set plain [::ka::object new]");
    Class *a = ClassNamed("::A"), *k = ClassNamed("::K");
    // The array addresses are kept as well as the contents, so a failed change that rebuilt an
    // identical array would still be noticed.
    Class **supers = k->superclasses, **mixins = k->mixins;
    Tcl_Obj **filters = k->filters;
    int epoch = fPtr->epoch;

    // Several scripts put the valid class A before the bad word, so a command that applied its
    // words one by one would leave traces. The scripts run in sequence on the same K, which works
    // only while each one changes nothing.
    for (const char *script : {
	    "::ka::define K superclass A nosuch",
	    "::ka::define K superclass D",
	    "::ka::define K superclass M",
	    "::ka::define K superclass A A",
	    "::ka::define K superclass A $plain",
	    "::ka::define K mixin A nosuch",
	    "::ka::define K mixin A $plain",
	    "::ka::define K mixin D",
	    "::ka::define K mixin K",
	    "::ka::define K self.class $plain",
	    "::ka::define K self.class ::ka::object",
	    "::ka::define K constructor {{a b c}} {return}",
	    "::ka::define K method m \\{ {return}",
	}) {
	EvalError(script);
	EXPECT_EQ(fPtr->epoch, epoch) << script;
	EXPECT_EQ(k->superclasses, supers) << script;
	EXPECT_EQ(k->mixins, mixins) << script;
	EXPECT_EQ(k->filters, filters) << script;
	EXPECT_EQ(Listed(k->numSuperclasses, k->superclasses),
		(std::vector<Class *>{a})) << script;
	EXPECT_EQ(Listed(k->numMixins, k->mixins),
		(std::vector<Class *>{a})) << script;
	// These counts come from the setup: K is A's one mixin user and one subclass, and D is K's one
	// subclass.
	EXPECT_EQ(a->numMixinUsers, 1) << script;
	EXPECT_EQ(a->numSubclasses, 1) << script;
	EXPECT_EQ(k->numSubclasses, 1) << script;
	EXPECT_EQ(ObjectNamed("::K")->selfClass, fPtr->classClass) << script;
	EXPECT_EQ(k->constructor, nullptr) << script;
	EXPECT_EQ(k->methods.numEntries, 0) << script;
    }
}

TEST_F(DefineTest, ClassMixinsKeepMixinUsers)
{
    Eval("::ka::class create M; ::ka::class create N; ::ka::class create X");
    Class *m = ClassNamed("::M"), *n = ClassNamed("::N"), *x = ClassNamed("::X");

    // Duplicates are kept on both sides: three words give three mixin entries, and M gets two
    // back-links to X.
    Eval("::ka::define X mixin M M N");
    EXPECT_EQ(Listed(x->numMixins, x->mixins), (std::vector<Class *>{m, m, n}));
    EXPECT_EQ(Listed(m->numMixinUsers, m->mixinUsers),
	    (std::vector<Class *>{x, x}));
    EXPECT_EQ(Listed(n->numMixinUsers, n->mixinUsers),
	    (std::vector<Class *>{x}));

    // Both of M's links have to go, one for each entry dropped, while N keeps a single link.
    Eval("::ka::define X mixin N");
    EXPECT_EQ(m->numMixinUsers, 0);
    EXPECT_EQ(n->numMixinUsers, 1);

    Eval("::ka::define X mixin");
    EXPECT_EQ(x->numMixins, 0);
    EXPECT_EQ(n->numMixinUsers, 0);
}

TEST_F(DefineTest, ObjectMixinsKeepInstances)
{
    Eval("::ka::class create K; ::ka::class create M; set o [K new]");
    Object *o = ObjectNamed(Eval("set o").c_str());
    Class *k = ClassNamed("::K"), *m = ClassNamed("::M");

    // The steps build on each other. K is the object's own class, so its count stays 1 even when K
    // is also mixed in; M's count follows the number of times it is named, 2 for "mixin M M".
    struct Step {
	const char *script;
	int inK, inM;
    } steps[] = {
	{"::ka::define $o mixin M", 1, 1},
	{"::ka::define $o mixin", 1, 0},
	{"::ka::define $o mixin K M", 1, 1},
	{"::ka::define $o mixin M M", 1, 2},
	{"::ka::define $o mixin K", 1, 0},
	{"::ka::define $o mixin", 1, 0},
    };
    for (const Step &step : steps) {
	Eval(step.script);
	EXPECT_EQ(Occurrences(k->numInstances, k->instances, o), step.inK)
		<< step.script;
	EXPECT_EQ(Occurrences(m->numInstances, m->instances, o), step.inM)
		<< step.script;
    }
}

TEST_F(DefineTest, SelfClassKeepsEveryListing)
{
    Eval("::ka::class create K; ::ka::class create L; set o [K new]");
    Object *o = ObjectNamed(Eval("set o").c_str());
    Class *k = ClassNamed("::K"), *l = ClassNamed("::L");

    /*
     * The object is listed once in its class and once per mixin entry of
     * another class, whichever order the changes come in.
     */

    struct Step {
	const char *script;
	Class *selfClass;
	int inK, inL;
    } steps[] = {
	{"::ka::define $o self.class L", l, 0, 1},
	{"::ka::define $o self.class K", k, 1, 0},
	{"::ka::define $o mixin L", k, 1, 1},
	{"::ka::define $o self.class L", l, 0, 1},
	{"::ka::define $o mixin L K", l, 1, 1},
	{"::ka::define $o self.class K", k, 1, 1},
	{"::ka::define $o mixin", k, 1, 0},
	{"::ka::define $o {mixin L L; self.class L}", l, 0, 1},
	{"::ka::define $o self.class K", k, 1, 2},
    };
    // Each step starts from the state the last one left. After "mixin L L; self.class L" the
    // object is in L once, as its class; moving it back to K brings out both mixin entries, so L
    // then lists it twice.
    for (const Step &step : steps) {
	Eval(step.script);
	EXPECT_EQ(o->selfClass, step.selfClass) << step.script;
	EXPECT_EQ(Occurrences(k->numInstances, k->instances, o), step.inK)
		<< step.script;
	EXPECT_EQ(Occurrences(l->numInstances, l->instances, o), step.inL)
		<< step.script;
    }

    /*
     * Teardown relies on the listings: destroying the object leaves it in
     * neither class.
     */

    Eval("$o destroy");
    // Before the destroy, K listed the object once and L twice, so teardown has to remove repeated
    // entries too.
    EXPECT_EQ(k->numInstances, 0);
    EXPECT_EQ(l->numInstances, 0);
}

TEST_F(DefineTest, EpochsAdvancedByEachChange)
{
    // The class meta inherits from ::ka::class so that K, itself a class, can be moved to it;
    // FailedRelationsChangeNothing shows ::ka::object being refused for that.
    Eval("::ka::class create K; ::ka::class create M\n"
	    "::ka::class create meta {superclass ::ka::class}\n"
	    "::ka::class create C2 {method m {} {return 1}}\n"
	    "set o [K new]");
    Object *o = ObjectNamed(Eval("set o").c_str());

    struct Case {
	const char *script;
	// How far each script moves the interpreter's epoch and the object's own. One command counts
	// once however many names it has: "export a b c" gives 1. Scripts that change no lookup give
	// 0, such as an empty body for a method that was never there or a second move to C2.
	int global, object;
    } cases[] = {
	{"::ka::define K method m {} {return 1}", 1, 0},
	{"::ka::define K method m {} {}", 1, 0},
	{"::ka::define K method neverThere {} {}", 0, 0},
	{"::ka::define K export a b c", 1, 0},
	{"::ka::define K unexport a", 1, 0},
	{"::ka::define K filter a b", 1, 0},
	{"::ka::define K mixin M", 1, 0},
	{"::ka::define K superclass M", 1, 0},
	{"::ka::define K self.class meta", 1, 0},
	{"::ka::define K constructor {} {}", 0, 0},
	{"::ka::define $o method m {} {return 1}", 0, 1},
	{"::ka::define $o method m {} {}", 0, 1},
	{"::ka::define $o self.method n {} {}", 0, 0},
	{"::ka::define $o export a b", 0, 1},
	{"::ka::define $o filter a", 0, 1},
	{"::ka::define $o mixin M", 0, 1},
	{"::ka::define $o self.class C2", 0, 1},
	{"::ka::define $o self.class C2", 0, 0},
    };
    for (const Case &c : cases) {
	// Both epochs are read again before each script, so the expected numbers are differences and
	// do not depend on the earlier cases.
	int global = fPtr->epoch, object = o->epoch;

	Eval(c.script);
	EXPECT_EQ(fPtr->epoch - global, c.global) << c.script;
	// The object is an instance of K, yet changes to K leave its own epoch alone and show in the
	// global one; its own changes do the reverse.
	EXPECT_EQ(o->epoch - object, c.object) << c.script;
    }
}

TEST_F(DefineTest, ExportMakesVisibilityOnlyRecords)
{
    Eval("::ka::class create K {method Foo {} {return 1}}\n"
	    "::ka::define K {export Foo Bar Bar; unexport baz}");
    Class *k = ClassNamed("::K");

    struct Expect {
	const char *name;
	bool hasType;
	int flags;
    } expected[] = {
	{"Foo", true, METHOD_PUBLIC},
	{"Bar", false, METHOD_PUBLIC},
	{"baz", false, 0},
    };
    // Naming Bar twice in one export makes one record, so the table holds just Foo, Bar and baz.
    EXPECT_EQ(k->methods.numEntries, 3);
    for (const Expect &e : expected) {
	Tcl_Obj *nameObj = Tcl_NewStringObj(e.name, -1);
	Tcl_IncrRefCount(nameObj);
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(&k->methods, (char *) nameObj);
	Tcl_DecrRefCount(nameObj);

	ASSERT_NE(hPtr, nullptr) << e.name;
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);
	// A null type is what tells a visibility-only record from a real method. Foo was defined
	// before it was exported and keeps its type.
	EXPECT_EQ(mPtr->type != nullptr, e.hasType) << e.name;
	EXPECT_EQ(mPtr->flags, e.flags) << e.name;
	// Compares addresses: the record's name must be the very value used as the table key, not an
	// equal string.
	EXPECT_EQ(mPtr->name, (Tcl_Obj *) Tcl_GetHashKey(&k->methods, hPtr))
		<< e.name;
	if (!e.hasType) {
	    EXPECT_EQ(mPtr->clientData, nullptr);
	    EXPECT_EQ(mPtr->declaringClass, nullptr);
	    EXPECT_EQ(mPtr->declaringObject, nullptr);
	}
    }

    /*
     * A method defined later fills the same record, with the visibility of
     * its name.
     */

    Tcl_Obj *barObj = Tcl_NewStringObj("Bar", -1);
    // This reference spans both lookups and the definition between them, so the same key value can
    // be used again.
    Tcl_IncrRefCount(barObj);
    Method *before = (Method *) Tcl_GetHashValue(
	    Tcl_FindHashEntry(&k->methods, (char *) barObj));
    Eval("::ka::define K method Bar {} {return 2}");
    Method *after = (Method *) Tcl_GetHashValue(
	    Tcl_FindHashEntry(&k->methods, (char *) barObj));
    Tcl_DecrRefCount(barObj);
    // The record is filled in place, so pointers to it taken before the definition stay valid.
    EXPECT_EQ(before, after);
    EXPECT_NE(after->type, nullptr);
    // The earlier export made Bar public, but the definition resets the flag: the outcome is 0,
    // not METHOD_PUBLIC.
    EXPECT_EQ(after->flags, 0);
}

TEST_F(DefineTest, FiltersStoredInOrder)
{
    Eval("::ka::class create K; set o [K new]\n"
	    "::ka::define K filter c a b\n"
	    "::ka::define $o filter z");
    Class *k = ClassNamed("::K");
    Object *o = ObjectNamed(Eval("set o").c_str());

    // The names are deliberately out of alphabetical order, so a sorted list would fail.
    ASSERT_EQ(k->numFilters, 3);
    EXPECT_STREQ(TclGetString(k->filters[0]), "c");
    EXPECT_STREQ(TclGetString(k->filters[1]), "a");
    EXPECT_STREQ(TclGetString(k->filters[2]), "b");
    ASSERT_EQ(o->numFilters, 1);
    EXPECT_STREQ(TclGetString(o->filters[0]), "z");

    Eval("::ka::define K filter");
    EXPECT_EQ(k->numFilters, 0);
    // Clearing the list must also reset the pointer, not just the count.
    EXPECT_EQ(k->filters, nullptr);
}

TEST_F(DefineTest, ContextFromNativeSubcommand)
{
    // Created inside the ::ka::define namespace so that definition scripts can call it by its
    // short name, like a built-in subcommand.
    Tcl_CreateObjCommand(interp, "::ka::define::probe", ProbeCmd, NULL, NULL);
    Eval("::ka::class create K");
    Object *k = ObjectNamed("::K");

    struct Case {
	const char *script;
	// The context survives an uplevel and returns to K once a nested definition of another object
	// ends. Inside a lambda run by apply, or with no definition running, there is none.
	bool found;
    } cases[] = {
	{"::ka::define K probe x", true},
	{"::ka::define K {probe}", true},
	{"::ka::define K {uplevel 1 ::ka::define::probe}", true},
	{"::ka::define K {::ka::define ::ka::object {}; probe}", true},
	{"::ka::define K {apply {{} ::ka::define::probe}}", false},
	{"::ka::define::probe", false},
    };
    for (const Case &c : cases) {
	// A marker that is neither K nor nullptr, so a probe that never ran fails both kinds of case.
	// It is compared but never followed.
	probedContext = reinterpret_cast<Object *>(1);
	// Clears what the previous case left, so the message checked below can only come from this
	// script.
	Tcl_ResetResult(interp);
	Eval(c.script);
	EXPECT_EQ(probedContext, c.found ? k : nullptr) << c.script;
	if (!c.found) {
	    // ProbeCmd sets no result itself, so this text was left by VeskGetDefineCmdContext when it
	    // returned nullptr.
	    EXPECT_STREQ(Tcl_GetStringResult(interp), "this command may only "
		    "be called from within the context of the ::ka::define "
		    "command") << c.script;
	}
    }
}
