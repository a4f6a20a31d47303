/*
 * bootstrap_test.cpp --
 *
 *	White-box checks of the records right after loading: the class graph of
 *	the two root objects, serials and counters, generated-name collisions,
 *	and one Foundation per interpreter.
 */

#include "fixture.h"

// The two roots refer to each other: class is an instance of itself and has object as its only
// superclass, while object is in turn an instance of class. The checks read the record fields
// directly, so a change in the order in which loading builds the roots shows up here.
TEST_F(VeskTest, RootGraphAfterLoad)
{
    Class *objectClass = fPtr->objectClass;
    Class *classClass = fPtr->classClass;
    Object *objectObj = ObjectNamed("::ka::object");
    Object *classObj = ObjectNamed("::ka::class");

    // Fatal checks, because both pointers are dereferenced right below.
    ASSERT_NE(objectObj, nullptr);
    ASSERT_NE(classObj, nullptr);
    EXPECT_EQ(objectObj->asClass, objectClass);
    EXPECT_EQ(classObj->asClass, classClass);
    EXPECT_EQ(objectClass->object, objectObj);
    EXPECT_EQ(classClass->object, classObj);

    EXPECT_EQ(objectObj->selfClass, classClass);
    EXPECT_EQ(classObj->selfClass, classClass);
    // Compared for equality rather than masked, so an additional flag on the root object fails the
    // test too.
    EXPECT_EQ(objectObj->flags, OBJ_IS_ROOT);
    /* The root class hides "new" from itself: a definition of its own. */
    EXPECT_EQ(classObj->flags, OBJ_OWN_CHAINS);
    // Serials come from the counter, which holds the last value handed out and not the next one:
    // object took 1, class took 2, and the counter stays at 2.
    EXPECT_EQ(objectObj->serial, 1);
    EXPECT_EQ(classObj->serial, 2);
    EXPECT_EQ(fPtr->objectCounter, 2);

    EXPECT_EQ(objectClass->numSuperclasses, 0);
    EXPECT_EQ(objectClass->superclasses, nullptr);
    // Although class names object as its superclass, object counts no subclass: a freshly loaded
    // root pair has no back-link for this relation.
    EXPECT_EQ(objectClass->numSubclasses, 0);
    ASSERT_EQ(classClass->numSuperclasses, 1);
    EXPECT_EQ(classClass->superclasses[0], objectClass);
    // Instances are listed in creation order and under their direct class only, so both roots
    // appear here and object itself has none.
    ASSERT_EQ(classClass->numInstances, 2);
    EXPECT_EQ(classClass->instances[0], objectObj);
    EXPECT_EQ(classClass->instances[1], classObj);
    EXPECT_EQ(objectClass->numInstances, 0);

    // The namespace name is built from the serial and is unrelated to the command name:
    // ::ka::object lives in ::ka::Obj1.
    EXPECT_STREQ(objectObj->namespacePtr->fullName, "::ka::Obj1");
    EXPECT_STREQ(classObj->namespacePtr->fullName, "::ka::Obj2");
    EXPECT_STREQ(fPtr->kaNamespace->fullName, "::ka");
    EXPECT_EQ(fPtr->kaNamespace->clientData, (ClientData) fPtr);
    EXPECT_STREQ(fPtr->defineNamespace->fullName, "::ka::define");
    EXPECT_STREQ(fPtr->helpersNamespace->fullName, "::ka::Helpers");
    EXPECT_STREQ(TclGetString(fPtr->unknownName), "unknown");
    EXPECT_STREQ(TclGetString(fPtr->constructorName), "<constructor>");
    EXPECT_STREQ(TclGetString(fPtr->destructorName), "<destructor>");

    /*
     * Each built-in class method and the root constructor advance the epoch
     * once; the per-object "new" advances the root class object's epoch.
     */

    EXPECT_EQ(fPtr->epoch, 9);
    EXPECT_EQ(classObj->epoch, 1);
    EXPECT_NE(classClass->constructor, nullptr);
}

TEST_F(VeskTest, NamespacePathsOfRootObjects)
{
    // The cast to Tcl's internal Namespace is needed because the public Tcl_Namespace does not
    // expose the command path.
    Namespace *nsPtr = (Namespace *) ObjectNamed("::ka::class")->namespacePtr;

    ASSERT_EQ(nsPtr->commandPathLength, 2);
    // Order matters: Tcl searches the path from the front, so a command present in both namespaces
    // is taken from the helpers.
    EXPECT_EQ((Tcl_Namespace *) nsPtr->commandPathArray[0].nsPtr,
	    fPtr->helpersNamespace);
    EXPECT_EQ((Tcl_Namespace *) nsPtr->commandPathArray[1].nsPtr,
	    fPtr->kaNamespace);
}

TEST(VeskLoad, EachInterpreterHasItsOwnFoundation)
{
    Tcl_Interp *a = NewVeskInterp();
    Tcl_Interp *b = NewVeskInterp();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    Foundation *fa = (Foundation *) Tcl_GetAssocData(a, VESK_FOUNDATION_KEY,
	    NULL);
    Foundation *fb = (Foundation *) Tcl_GetAssocData(b, VESK_FOUNDATION_KEY,
	    NULL);
    EXPECT_NE(fa, fb);
    EXPECT_NE(fa->objectClass, fb->objectClass);

    // Deleting the first interpreter before using the second would expose state shared by the two.
    // The second must still have its class namespace (1) and its version variable (0.1).
    Tcl_DeleteInterp(a);
    ASSERT_EQ(Tcl_Eval(b, "list [namespace exists ::ka::Obj2] $::ka::version"),
	    TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(b), "1 0.1");
    Tcl_DeleteInterp(b);
}

TEST(VeskLoad, RefusesInterpreterThatHasItsNamespaces)
{
    for (const char *ns : {"::ka", "::ka::define", "::ka::Helpers"}) {
	// A bare interpreter, since the clashing namespace has to exist before the library is loaded.
	Tcl_Interp *interp = Tcl_CreateInterp();
	std::string setup = std::string("namespace eval ") + ns + " {}";
	ASSERT_EQ(Tcl_Eval(interp, setup.c_str()), TCL_OK);

	std::string load = std::string("load ") + VESK_LIBRARY_FILE + " Vesk";
	EXPECT_EQ(Tcl_Eval(interp, load.c_str()), TCL_ERROR);
	/* Creating any of them creates ::ka, the first one checked. */
	EXPECT_STREQ(Tcl_GetStringResult(interp),
		"can't load Vesk: namespace \"::ka\" already exists") << ns;
	// A refused load must leave nothing behind, neither the Foundation record nor the root
	// command.
	EXPECT_EQ(Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY, NULL),
		nullptr);
	EXPECT_EQ(Tcl_FindCommand(interp, "::ka::object", NULL, 0), nullptr);
	Tcl_DeleteInterp(interp);
    }
}

TEST_F(VeskTest, ExportedAccessorsBindToTheLibrary)
{
    Object *classObj = ObjectNamed("::ka::class");

    EXPECT_EQ(VESK_FN(Tcl_GetObjectNamespace)(classObj),
	    classObj->namespacePtr);
    EXPECT_EQ(VESK_FN(Tcl_GetObjectCommand)(classObj), classObj->command);
    EXPECT_EQ(VESK_FN(Tcl_GetObjectAsClass)(classObj), fPtr->classClass);
    EXPECT_EQ(VESK_FN(Tcl_GetClassAsObject)(fPtr->classClass), classObj);
    EXPECT_EQ(VESK_FN(Tcl_ObjectDeleted)(classObj), 0);
}

/*
 * Object allocation: generated names skip namespaces a script already made,
 * consuming the counter value; a requested namespace that exists falls back
 * to a generated one silently.
 */

TEST_F(VeskTest, GeneratedNamesSkipTakenNamespaces)
{
    auto newInstance = VESK_FN(Tcl_NewObjectInstance);
    ASSERT_NE(newInstance, nullptr);

    // Loading leaves the counter at 2, so the first instance takes 3; the second tries 4, finds
    // this namespace and moves on to 5.
    Eval("namespace eval ::ka::Obj4 {}");
    Object *first = newInstance(interp, fPtr->objectClass, NULL, NULL, -1,
	    NULL, 0);
    Object *second = newInstance(interp, fPtr->objectClass, NULL, NULL, -1,
	    NULL, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(first->serial, 3);
    EXPECT_STREQ(first->namespacePtr->fullName, "::ka::Obj3");
    EXPECT_EQ(second->serial, 5) << "counter value 4 was used up by the clash";
    EXPECT_STREQ(second->namespacePtr->fullName, "::ka::Obj5");
    EXPECT_EQ(fPtr->objectCounter, 5);
    // With no command name requested, the command gets the full name of the generated namespace.
    EXPECT_EQ(Eval("info commands ::ka::Obj5"), "::ka::Obj5");
}

TEST_F(VeskTest, RequestedNamespaceCollisionFallsBackSilently)
{
    auto newInstance = VESK_FN(Tcl_NewObjectInstance);
    ASSERT_NE(newInstance, nullptr);

    Eval("namespace eval ::foo {}");
    Object *taken = newInstance(interp, fPtr->objectClass, "taken", "::foo",
	    -1, NULL, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->namespacePtr->fullName, "::ka::Obj3");
    EXPECT_STREQ(Tcl_GetStringResult(interp), "")
	    << "the failed attempt leaves no error in the result";
    // The clash on ::foo costs no extra value: the refused name and the generated one together
    // move the counter from 2 to 3.
    EXPECT_EQ(fPtr->objectCounter, 3);

    Object *named = newInstance(interp, fPtr->objectClass, NULL, "::free",
	    -1, NULL, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->namespacePtr->fullName, "::free");
    EXPECT_EQ(named->serial, 4) << "a requested name still uses one value";
    EXPECT_EQ(fPtr->objectCounter, 4);
}

TEST_F(VeskTest, RelativeCommandNameIsQualifiedByCurrentNamespace)
{
    Eval("namespace eval ::bar {}");
    // The call runs inside ::bar, so the unqualified foo must become ::bar::foo and not a global
    // command.
    Eval("namespace eval ::bar {::ka::class create foo}");
    Object *oPtr = ObjectNamed("::bar::foo");
    ASSERT_NE(oPtr, nullptr);
    EXPECT_NE(oPtr->asClass, nullptr);
    // A plain object follows the same rule as a class, and create returns the fully qualified
    // name.
    EXPECT_EQ(Eval("namespace eval ::bar {::ka::object create baz}"),
	    "::bar::baz");
}
