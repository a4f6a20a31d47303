/*
 * info_test.cpp --
 *
 *	The introspection listings over methods that scripts cannot make:
 *	native methods created with every combination of the public and
 *	private bits, per object and per class, as seen by "info object
 *	methods" (own table and recursive listing) and "info class methods"
 *	with its switches.
 */

#include "fixture.h"

namespace {

int
NeverCalled(ClientData, Tcl_Interp *, ObjectContext *, int, Tcl_Obj *const *)
{
    return TCL_ERROR;
}

void
NoData(ClientData)
{
}

const MethodType plainType = {
    1, "plain", NeverCalled, NoData, NULL
};

/*
 * Method names and the isPublic argument each is created with: 1 public,
 * 2 private, 3 both bits, 0 neither.
 */

struct NamedVisibility {
    const char *name;
    int isPublic;
};

const NamedVisibility visibilities[] = {
    {"pub", 1}, {"priv", 2}, {"both", 3}, {"none", 0}
};

class InfoMethodsTest : public VeskTest {
protected:
    void
    SetUp() override
    {
	VeskTest::SetUp();
	Eval("::ka::class create K; K create o");
	Object *oPtr = ObjectNamed("::o");
	Object *classObj = ObjectNamed("::K");

	ASSERT_NE(oPtr, nullptr);
	ASSERT_NE(classObj, nullptr);
	for (const NamedVisibility &v : visibilities) {
	    VESK_FN(Tcl_NewMethod)(interp, oPtr,
		    Tcl_NewStringObj(v.name, -1), v.isPublic, &plainType,
		    NULL);
	    VESK_FN(Tcl_NewClassMethod)(interp, classObj->asClass,
		    Tcl_NewStringObj(v.name, -1), v.isPublic, &plainType,
		    NULL);
	}
    }
};

struct ListingCase {
    const char *script;
    const char *expected;
};

TEST_F(InfoMethodsTest, ListingsSelectByVisibilityBits)
{
    const ListingCase cases[] = {
	{"lsort [info object methods o]", "both pub"},
	{"lsort [info object methods o -all]", "both none priv pub"},
	{"lsort [info object methods o -private]", "both priv"},
	{"lsort [info object methods o -all -private]", "both priv"},
	{"lsort [info object methods o -private -all]", "both none priv pub"},
	{"lsort [info class methods K]", "both pub"},
	{"lsort [info class methods K -p]", "both none priv pub"},
	{"lsort [info class methods K -private]", "both none priv pub"},
	{"lsort [info class methods K -localprivate]", "both priv"},
    };

    for (const ListingCase &c : cases) {
	EXPECT_EQ(Eval(c.script), c.expected) << c.script;
    }
}

/*
 * The recursive listing: a public one skips the object's own private
 * methods and shows only names whose first definition met is public; a
 * private one shows every name, sorted, each once.
 */

TEST_F(InfoMethodsTest, RecursiveListingsAreSortedAndUnique)
{
    EXPECT_EQ(Eval("info object methods o -recurse"), "both destroy pub");
    EXPECT_EQ(Eval("info object methods o -private -recurse"),
	    "both destroy eval none priv pub unknown variable varname");
    EXPECT_EQ(Eval("info object methods o -all -recurse"),
	    "both destroy eval none priv pub unknown variable varname");
}

} // namespace
