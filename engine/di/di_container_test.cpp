/*
 * Checks the container from the outside: small service types are bound, resolved and run, and the
 * outcome is compared by object address, by journal or by captured log. Services write lines
 * through Note into whichever vector g_journal points at, so the order of construction, signal
 * handling and ticking becomes a list that can be compared whole. The Journaled fixture sets and
 * clears that pointer around a test, and a plain TEST that needs the journal must do the same by
 * hand. Error cases read their messages from a LogCapture made before the failing call. Lifecycle
 * tests add a Runtime on a fake clock, so frames advance by exact amounts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"

using namespace Engine;

namespace {

// Borrowed, not owned: it points at a vector of the running test. While it is null, Note drops its
// lines, so services can also be made where no journal is kept. It is global because the container
// builds the services and passes them nothing but their dependencies.
std::vector<std::string>* g_journal = nullptr;
void Note(const std::string& line) {
  if (g_journal) g_journal->push_back(line);
}

struct ThingHappenedSignal {};

// ---- services whose construction order is pinned -------------------------------------------------

class Clock {
 public:
  using Inject = Deps<SignalBus>;
  // Subscribing in the constructor ties handler order to construction order. The handler captures
  // nothing, so it does not depend on the service's address or lifetime.
  explicit Clock(SignalBus& bus) {
    Note("Clock()");
    bus.Subscribe<ThingHappenedSignal>([] { Note("Clock heard"); });
  }
};

// Naming Clock in the list makes the container finish Clock before this constructor starts. The
// list order must match the constructor's parameters, since MakeWith forwards the resolved tuple
// in that order.
class Scoreboard {
 public:
  using Inject = Deps<SignalBus, Clock>;
  Scoreboard(SignalBus& bus, Clock& clock) : clock(&clock) {
    Note("Scoreboard()");
    bus.Subscribe<ThingHappenedSignal>([] { Note("Scoreboard heard"); });
  }
  Clock* clock;
};

class Referee {
 public:
  using Inject = Deps<SignalBus>;
  explicit Referee(SignalBus& bus) {
    Note("Referee()");
    bus.Subscribe<ThingHappenedSignal>([] { Note("Referee heard"); });
  }
};

// gtest makes a new fixture object for each test, so the journal starts empty. TearDown runs
// before the fixture's members are destroyed, so a note written during their destruction is
// dropped rather than pushed into a dying vector.
class Journaled : public ::testing::Test {
 protected:
  std::vector<std::string> journal;
  void SetUp() override { g_journal = &journal; }
  void TearDown() override { g_journal = nullptr; }
};

using ConstructionOrderTest = Journaled;

TEST_F(ConstructionOrderTest, BindingOrderWithDependenciesFirstDecidesWhichHandlerRunsFirst) {
  auto c = std::make_shared<DiContainer>(nullptr, "Game");
  // The bus has to exist before the next line: DeclareSignal logs an error and declares nothing
  // when the container has no bus.
  c->InstallSignalBus();
  c->DeclareSignal<ThingHappenedSignal>();
  c->Bind<Scoreboard>().AsSingle().NonLazy();  // needs Clock, bound after it
  c->Bind<Referee>().AsSingle().NonLazy();
  c->Bind<Clock>().AsSingle().NonLazy();
  EXPECT_TRUE(journal.empty()) << "nothing is made while binding";
  // Scoreboard comes first in binding order but needs Clock, so Clock is made on the way:
  // "Clock()", then "Scoreboard()". Referee follows. The third binding finds its single already
  // made and adds no line.
  c->Build();
  EXPECT_EQ(journal, (std::vector<std::string>{"Clock()", "Scoreboard()", "Referee()"}));

  // Drops the construction lines so that the next comparison sees the handlers' lines alone.
  journal.clear();
  c->Resolve<SignalBus>().Fire<ThingHappenedSignal>();
  EXPECT_EQ(journal, (std::vector<std::string>{"Clock heard", "Scoreboard heard", "Referee heard"}));
  EXPECT_EQ(c->Resolve<Scoreboard>().clock, &c->Resolve<Clock>()) << "the single Clock was passed";
}

TEST_F(ConstructionOrderTest, LazyBindingsAreMadeOnFirstResolveOnly) {
  DiContainer c;
  c.InstallSignalBus();
  c.DeclareSignal<ThingHappenedSignal>();
  c.Bind<Referee>().AsSingle();
  c.Bind<Clock>().AsSingle().NonLazy();
  c.Build();
  // Referee is bound first but is lazy, so Build passes over it. The first resolve adds
  // "Referee()" and the second adds nothing.
  EXPECT_EQ(journal, (std::vector<std::string>{"Clock()"}));
  Referee& first = c.Resolve<Referee>();
  EXPECT_EQ(&first, &c.Resolve<Referee>());
  EXPECT_EQ(journal, (std::vector<std::string>{"Clock()", "Referee()"}));
}

// ---- scopes, interfaces, instances, ids ----------------------------------------------------------

class IWeapon {
 public:
  virtual ~IWeapon() = default;
  virtual std::string Name() const = 0;
};
class IThrowable {
 public:
  virtual ~IThrowable() = default;
  virtual int Range() const = 0;
};
// With several polymorphic bases, the IWeapon and IThrowable parts lie at different addresses, so
// a binding must adjust the pointer per contract (see CastTo). ITickable is left out of Interfaces
// because AddLifecycle finds it from the base class.
class Cup : public IWeapon, public IThrowable, public ITickable {
 public:
  using Interfaces = Types<IWeapon, IThrowable>;
  std::string Name() const override { return "cup"; }
  int Range() const override { return 3; }
  void Tick() override { ++ticks; }
  int ticks = 0;
};
class Bottle : public IWeapon {
 public:
  std::string Name() const override { return "bottle"; }
};

TEST(DiContainerTest, ScopesDecideHowManyObjectsAreMade) {
  DiContainer c;
  c.Bind<IWeapon>().To<Cup>().AsSingle();
  // No To<Cup>() is needed: Bind picks the type itself when it is a single, concrete,
  // constructible non-component.
  c.Bind<Cup>().AsSingle();  // same concrete, same single
  c.Bind<IThrowable>().To<Cup>().AsCached();
  c.Bind<Bottle>().AsTransient();
  // The cast back to Cup gives the address of the whole object. References to two different bases
  // could not be compared directly.
  auto* asWeapon = dynamic_cast<Cup*>(&c.Resolve<IWeapon>());
  EXPECT_EQ(asWeapon, &c.Resolve<Cup>());
  auto* cached = dynamic_cast<Cup*>(&c.Resolve<IThrowable>());
  EXPECT_NE(cached, asWeapon) << "a cached binding has its own object";
  EXPECT_EQ(cached, dynamic_cast<Cup*>(&c.Resolve<IThrowable>()));
  // The container keeps both transient objects alive, so the second cannot reuse the first one's
  // address and make this comparison meaningless.
  EXPECT_NE(&c.Resolve<Bottle>(), &c.Resolve<Bottle>());
}

TEST(DiContainerTest, OneObjectUnderSeveralTypes) {
  DiContainer c;
  c.Bind<IWeapon, IThrowable>().To<Cup>().AsSingle();
  auto* w = dynamic_cast<Cup*>(&c.Resolve<IWeapon>());
  auto* t = dynamic_cast<Cup*>(&c.Resolve<IThrowable>());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w, t);
  // The contracts are exactly the types given to Bind; naming Cup in To does not make it
  // resolvable as Cup.
  EXPECT_EQ(c.TryResolve<Cup>(), nullptr) << "not bound to itself";
}

TEST(DiContainerTest, BindInterfacesUsesDeclaredAndLifecycleInterfaces) {
  DiContainer c;
  c.BindInterfacesTo<Cup>().AsSingle();
  EXPECT_EQ(c.TryResolve<Cup>(), nullptr);
  auto* w = dynamic_cast<Cup*>(&c.Resolve<IWeapon>());
  EXPECT_EQ(w, dynamic_cast<Cup*>(&c.Resolve<IThrowable>()));
  EXPECT_EQ(w, dynamic_cast<Cup*>(&c.Resolve<ITickable>()));

  DiContainer self;
  self.BindInterfacesAndSelfTo<Cup>().AsSingle();
  Cup& cup = self.Resolve<Cup>();
  EXPECT_EQ(&cup, dynamic_cast<Cup*>(&self.Resolve<IWeapon>()));
  self.Initialize();
  // Ticked by hand, as this test has no Runtime to run frames. One call gives one tick, though the
  // object is bound under four contracts.
  self.Tick();
  EXPECT_EQ(cup.ticks, 1) << "bound to ITickable through its interfaces";
}

TEST(DiContainerTest, InstancesAndMethods) {
  DiContainer c;
  Bottle bottle;
  auto shared = std::make_shared<Cup>();
  // Observes the Cup without owning it. After shared.reset() below, the binding's instanceKeep is
  // what holds the object.
  std::weak_ptr<Cup> watch = shared;
  c.Bind<IWeapon>().FromInstance(bottle);
  c.Bind<IThrowable>().FromInstance(shared);
  int calls = 0;
  // Bind<Cup>() has already chosen to construct a Cup, and FromMethod replaces that choice. The
  // type is spelled out because C cannot be deduced from a lambda through std::function. As a
  // single, the method runs once for both resolves.
  c.Bind<Cup>()
      .FromMethod<Cup>([&](DiContainer&) {
        ++calls;
        return std::make_shared<Cup>();
      })
      .AsSingle();
  shared.reset();
  EXPECT_EQ(&c.Resolve<IWeapon>(), &bottle);
  EXPECT_FALSE(watch.expired()) << "a shared instance is kept by the container";
  EXPECT_EQ(c.Resolve<IThrowable>().Range(), 3);
  EXPECT_EQ(&c.Resolve<Cup>(), &c.Resolve<Cup>());
  EXPECT_EQ(calls, 1);
}

enum class Slot { Left, Right };

// Takes one dependency of each special form. WithId and Named arrive as references and must be
// bound, Optional arrives as a pointer that may be null, and All arrives as a vector that may be
// empty.
class Holder {
 public:
  using Inject = Deps<WithId<IWeapon, Slot::Left>, Named<IWeapon, "spare">, Optional<IThrowable>, All<IWeapon>>;
  // Inside the parentheses the names mean the parameters, so std::move(all) moves from the
  // argument into the member of the same name.
  Holder(IWeapon& left, IWeapon& spare, IThrowable* throwable, std::vector<IWeapon*> all)
      : left(&left), spare(&spare), throwable(throwable), all(std::move(all)) {}
  IWeapon* left;
  IWeapon* spare;
  IThrowable* throwable;
  std::vector<IWeapon*> all;
};

TEST(DiContainerTest, IdsTellBindingsOfOneTypeApart) {
  DiContainer c;
  Cup cup;
  Bottle bottle, spare;
  // WithId comes first because the binder's own WithId returns the binder, on which FromInstance
  // can still be called.
  c.Bind<IWeapon>().WithId(Slot::Left).FromInstance(cup);
  c.Bind<IWeapon>().WithId(Slot::Right).FromInstance(bottle);
  c.Bind<IWeapon>().WithId("spare").FromInstance(spare);
  c.Bind<Holder>().AsSingle();

  EXPECT_EQ(&c.ResolveId<IWeapon>(Slot::Left), &cup);
  EXPECT_EQ(&c.ResolveId<IWeapon>(Slot::Right), &bottle);
  EXPECT_EQ(&c.ResolveId<IWeapon>("spare"), &spare);
  EXPECT_EQ(c.TryResolve<IWeapon>(), nullptr) << "without an id only bindings without one match";
  EXPECT_EQ(c.TryResolveId<IWeapon>(BindingId("left")), nullptr) << "a text is not an enum value";

  Holder& h = c.Resolve<Holder>();
  EXPECT_EQ(h.left, &cup);
  EXPECT_EQ(h.spare, &spare);
  EXPECT_EQ(h.throwable, nullptr);
  // All ignores ids: the three bindings that a plain TryResolve above did not match are gathered
  // here in binding order.
  EXPECT_EQ(h.all, (std::vector<IWeapon*>{&cup, &bottle, &spare}));
}

TEST(DiContainerTest, TheContainerResolvesItself) {
  auto parent = std::make_shared<DiContainer>(nullptr, "Main");
  DiContainer child(parent, "Game");
  // Nothing binds DiContainer here. The child must answer with itself and not fall back to its
  // parent, or a service would receive the wrong container.
  EXPECT_EQ(&child.Resolve<DiContainer>(), &child);
  EXPECT_EQ(&parent->Resolve<DiContainer>(), parent.get());
}

// ---- parents -------------------------------------------------------------------------------------

class Announcer {
 public:
  using Inject = Deps<IWeapon>;
  explicit Announcer(IWeapon& weapon) : weapon(weapon) {}
  IWeapon& weapon;
};

TEST(DiContainerTest, ResolutionFallsBackToTheParentAndParentsResolveFromThemselves) {
  auto main = std::make_shared<DiContainer>(nullptr, "Main");
  auto game = std::make_shared<DiContainer>(main, "Game");
  Cup mainCup;
  Bottle gameBottle;
  main->Bind<IWeapon>().FromInstance(mainCup);
  main->Bind<Announcer>().AsSingle();
  game->Bind<IWeapon>().FromInstance(gameBottle);
  game->Bind<Bottle>().FromInstance(gameBottle);

  EXPECT_EQ(&game->Resolve<IWeapon>(), &gameBottle) << "the child's own binding comes first";
  EXPECT_EQ(&main->Resolve<IWeapon>(), &mainCup);
  // The request starts in game, but Announcer is bound in main, so its IWeapon is looked up from
  // main and gives mainCup. Otherwise a parent's service could hold an object belonging to a
  // shorter-lived child.
  EXPECT_EQ(&game->Resolve<Announcer>().weapon, &mainCup) << "a parent's service takes the parent's dependencies";
  EXPECT_EQ(main->TryResolve<Bottle>(), nullptr) << "a parent never sees its child";
  // Resolve stops at the nearest container with a match, while ResolveAll goes on upwards: the
  // child's Bottle first, then the parent's Cup.
  EXPECT_EQ(game->ResolveAll<IWeapon>(), (std::vector<IWeapon*>{&gameBottle, &mainCup}));
  EXPECT_TRUE(game->HasBinding<Announcer>());
  EXPECT_FALSE(main->HasBinding<Bottle>());
}

TEST(DiContainerTest, AChildOfAContainerWithABusGetsItsOwnBusUnderTheParents) {
  auto main = std::make_shared<DiContainer>(nullptr, "Main");
  main->InstallSignalBus();
  main->DeclareSignal<ThingHappenedSignal>();
  // Made after the parent's bus is installed, since a child gets its own bus from the one its
  // parent has.
  auto game = std::make_shared<DiContainer>(main, "Game");
  SignalBus& gameBus = game->Resolve<SignalBus>();
  EXPECT_NE(&gameBus, &main->Resolve<SignalBus>());
  EXPECT_EQ(gameBus.parent(), &main->Resolve<SignalBus>());
  int heard = 0;
  gameBus.Subscribe<ThingHappenedSignal>([&] { ++heard; });
  // Fired on the parent's bus but heard by a subscriber on the child's, though the signal was
  // declared on the parent alone.
  main->Resolve<SignalBus>().Fire<ThingHappenedSignal>();
  EXPECT_EQ(heard, 1);

  DiContainer bare;
  LogCapture log;
  bare.DeclareSignal<ThingHappenedSignal>();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot declare signal 'ThingHappenedSignal' in container 'container'"));
}

// ---- errors --------------------------------------------------------------------------------------

class NeedsMissing {
 public:
  using Inject = Deps<Bottle>;
  explicit NeedsMissing(Bottle&) {}
};
// Egg and Chicken name each other, so one needs a forward declaration. Both are complete by the
// time the container's templates construct them in the tests.
class Chicken;
class Egg {
 public:
  using Inject = Deps<Chicken>;
  explicit Egg(Chicken&) {}
};
class Chicken {
 public:
  using Inject = Deps<Egg>;
  explicit Chicken(Egg&) {}
};
// Throws something other than DiError, to show how a constructor's own exception is reported.
class Bomb {
 public:
  Bomb() { throw std::runtime_error("fuse lit"); }
};

struct ErrorCase {
  const char* name;
  std::function<void(DiContainer&)> bind;
  std::function<void(DiContainer&)> resolve;
  const char* message;
};
// gtest finds this by argument-dependent lookup and uses it to print the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DiErrorTest : public ::testing::TestWithParam<ErrorCase> {
 protected:
  Runtime rt;  // the destroyed-instance case makes a game object
};

TEST_P(DiErrorTest, FailuresAreLoggedWithTheTypeAndThrown) {
  const ErrorCase& e = GetParam();
  DiContainer c(nullptr, "Game");
  e.bind(c);
  // Capturing starts after the bindings are made, so the message has to come from the resolve.
  LogCapture log;
  EXPECT_THROW(e.resolve(c), DiError);
  // The streamed text shows the first captured line when the check fails. The empty test guards
  // front(), which is undefined on an empty vector.
  EXPECT_TRUE(log.Contains(LogLevel::Error, e.message)) << (log.Lines().empty() ? "" : log.Lines().front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiErrorTest,
    ::testing::Values(
        ErrorCase{"Missing", [](DiContainer&) {}, [](DiContainer& c) { c.Resolve<Bottle>(); },
                  "Unable to resolve 'Bottle' in container 'Game' or its parents."},
        ErrorCase{"MissingDependency", [](DiContainer& c) { c.Bind<NeedsMissing>().AsSingle(); },
                  [](DiContainer& c) { c.Resolve<NeedsMissing>(); },
                  "Unable to resolve 'Bottle' in container 'Game' or its parents while building NeedsMissing."},
        ErrorCase{"MissingId", [](DiContainer& c) { c.Bind<Bottle>().WithId(Slot::Left).AsSingle(); },
                  [](DiContainer& c) { c.ResolveId<Bottle>(Slot::Right); },
                  "Unable to resolve 'Bottle' with id 'Slot(1)'"},
        ErrorCase{"Cycle",
                  [](DiContainer& c) {
                    // Both classes need the other in their constructors, so neither object exists
                    // yet when it is asked for. Compare Left and Right below, where one side waits
                    // for Construct.
                    c.Bind<Egg>().AsSingle();
                    c.Bind<Chicken>().AsSingle();
                  },
                  [](DiContainer& c) { c.Resolve<Egg>(); },
                  "Circular dependency in container 'Game': Egg -> Chicken -> Egg."},
        ErrorCase{"SeveralWhereOneIsNeeded",
                  [](DiContainer& c) {
                    // Two bindings without an id in one container leave Resolve no way to choose,
                    // whereas ResolveAll would accept them.
                    c.Bind<IWeapon>().To<Cup>().AsSingle();
                    c.Bind<IWeapon>().To<Bottle>().AsSingle();
                  },
                  [](DiContainer& c) { c.Resolve<IWeapon>(); }, "Found 2 bindings of 'IWeapon' in container 'Game'"},
        ErrorCase{"NothingProvidesIt", [](DiContainer& c) { c.Bind<IWeapon>().AsSingle(); },
                  [](DiContainer& c) { c.Resolve<IWeapon>(); },
                  "The binding of 'IWeapon' in container 'Game' names nothing to provide it"},
        ErrorCase{"DestroyedInstance",
                  [](DiContainer& c) {
                    // An engine object is held through a weak pointer. Destroying it here, before
                    // the resolve runs, leaves that pointer expired, so the container can report
                    // it instead of returning a dangling address.
                    auto* go = GameObject::Create("Doomed");
                    c.Bind<Transform>().FromInstance(go->transform());
                    DestroyImmediate(go);
                  },
                  [](DiContainer& c) { c.Resolve<Transform>(); },
                  "The instance bound as 'Transform' in container 'Game' has been destroyed."}),
    [](const ::testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

TEST(DiContainerTest, BuildLogsAFailingBindingAndGoesOn) {
  std::vector<std::string> journal;
  // This is a plain TEST, so it sets the pointer itself and must clear it again before the local
  // vector goes out of scope.
  g_journal = &journal;
  DiContainer c(nullptr, "Game");
  c.InstallSignalBus();
  c.DeclareSignal<ThingHappenedSignal>();
  // The two failing bindings come before Referee, so its line in the journal proves that Build
  // carried on past both.
  c.Bind<NeedsMissing>().AsSingle().NonLazy();
  c.Bind<Bomb>().AsSingle().NonLazy();
  c.Bind<Referee>().AsSingle().NonLazy();
  LogCapture log;
  c.Build();
  g_journal = nullptr;
  EXPECT_EQ(journal, (std::vector<std::string>{"Referee()"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to resolve 'Bottle'"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in constructing Bomb in container 'Game': fuse lit"));
  // One error for NeedsMissing and one for Bomb. A failure logged where it is thrown must not be
  // logged again when Build catches it.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u) << "each failure once";
}

TEST(DiContainerTest, TryResolveIsNullOnlyWhenNothingIsBound) {
  DiContainer c;
  EXPECT_EQ(c.TryResolve<Bottle>(), nullptr);
  c.Bind<NeedsMissing>().AsSingle();
  LogCapture log;
  EXPECT_THROW(c.TryResolve<NeedsMissing>(), DiError) << "a binding that cannot make its object still fails";
}

// ---- Construct injection ---------------------------------------------------------------------

class Settings {
 public:
  int volume = 7;
};

// ConstructDeps is an explicit list and takes precedence over reading the parameters of Construct,
// as InjectMembers checks it first.
class Speaker {
 public:
  using ConstructDeps = Deps<Settings, Optional<Bottle>>;
  void Construct(Settings& s, Bottle* b) {
    ++constructs;
    settings = &s;
    bottle = b;
  }
  int constructs = 0;
  Settings* settings = nullptr;
  // A non-null marker that is never dereferenced. Finding null afterwards proves that Construct
  // ran and was handed null for the unbound Bottle.
  Bottle* bottle = reinterpret_cast<Bottle*>(1);
};

// ParamDep maps the parameters: Settings& becomes Settings, const Speaker& becomes Speaker with
// the const removed, and IWeapon* becomes Optional<IWeapon>, which is null when unbound. Reading
// them needs &T::Construct to be unambiguous, so an overloaded Construct would need a
// ConstructDeps list.
class Mixer {
 public:
  // No list: the parameters say what to resolve.
  void Construct(Settings& s, const Speaker& speaker, IWeapon* weapon) {
    settings = &s;
    this->speaker = &speaker;
    this->weapon = weapon;
  }
  Settings* settings = nullptr;
  const Speaker* speaker = nullptr;
  IWeapon* weapon = reinterpret_cast<IWeapon*>(1);
};

TEST(DiContainerTest, ConstructIsCalledOnceOnMadeAndBoundObjects) {
  DiContainer c;
  Settings settings;
  Speaker bound;
  c.Bind<Settings>().FromInstance(settings);
  c.Bind<Speaker>().FromInstance(bound);
  c.Bind<Mixer>().AsSingle().NonLazy();
  // Speaker can be reached in two ways here, as a bound instance to inject and as a dependency of
  // Mixer, yet its Construct must run once.
  c.Build();
  EXPECT_EQ(bound.constructs, 1);
  EXPECT_EQ(bound.settings, &settings);
  EXPECT_EQ(bound.bottle, nullptr);
  Mixer& mixer = c.Resolve<Mixer>();
  EXPECT_EQ(mixer.settings, &settings);
  EXPECT_EQ(mixer.speaker, &bound);
  EXPECT_EQ(mixer.weapon, nullptr);
  c.Resolve<Speaker>();
  EXPECT_EQ(bound.constructs, 1);

  // Instantiate bypasses the bindings of Speaker: it makes a separate object, injects it and
  // leaves ownership with the caller.
  auto made = c.Instantiate<Speaker>();
  EXPECT_EQ(made->constructs, 1);
  EXPECT_EQ(made->settings, &settings);
}

// A Construct-time cycle resolves: the object is known before its Construct runs.
class Left;
class Right {
 public:
  using Inject = Deps<Left>;
  // When reached through Left's Construct, the Left passed in is constructed but not yet injected,
  // so its right is still null. It may be stored here but not relied on.
  explicit Right(Left& l) : left(&l) {}
  Left* left;
};
class Left {
 public:
  void Construct(Right& r) { right = &r; }
  Right* right = nullptr;
};

TEST(DiContainerTest, ACycleThroughConstructResolves) {
  DiContainer c;
  c.Bind<Left>().AsSingle();
  c.Bind<Right>().AsSingle();
  // Left is default-constructed and recorded, then its Construct asks for Right. Right's
  // constructor asks for Left and gets the recorded object, so the loop closes on one pair.
  Left& l = c.Resolve<Left>();
  ASSERT_NE(l.right, nullptr);
  EXPECT_EQ(l.right->left, &l);
}

class FieldKit : public Installer {
 public:
  // Container() cannot be used here: Install sets the container after the constructor returns.
  // Arguments are stored until InstallBindings runs.
  explicit FieldKit(int range) : _range(range) {}
  void InstallBindings() override {
    Container().Bind<IWeapon>().To<Bottle>().AsSingle();
    // The installer is a local of Install and is gone once that returns, so binding _range by
    // reference would dangle. The shared pointer gives the container an int of its own.
    Container().Bind<int>().FromInstance(std::make_shared<int>(_range));
  }

 private:
  int _range;
};

TEST(DiContainerTest, InstallersAreFunctionsOrClasses) {
  DiContainer c;
  c.Install<FieldKit>(12);
  c.Install([](DiContainer& container) { container.Bind<Settings>().AsSingle(); });
  EXPECT_EQ(c.Resolve<IWeapon>().Name(), "bottle");
  EXPECT_EQ(c.Resolve<int>(), 12);
  EXPECT_EQ(c.Resolve<Settings>().volume, 7);
}

// ---- lifecycle in the frame -----------------------------------------------------------------------

class Service : public IInitializable, public ITickable, public IFixedTickable, public IDisposable {
 public:
  explicit Service(std::string name) : _name(std::move(name)) {}
  void Initialize() override { Note(_name + ".Initialize"); }
  void Tick() override { Note(_name + ".Tick"); }
  void FixedTick() override { Note(_name + ".FixedTick"); }
  void Dispose() override { Note(_name + ".Dispose"); }

 private:
  std::string _name;
};
// First and Second are separate types because AsSingle keeps one object per concrete type; two
// bindings of one class would share it.
class First : public Service {
 public:
  First() : Service("First") {}
};
class Second : public Service {
 public:
  Second() : Service("Second") {}
};
class OnlyTicks : public ITickable {
 public:
  void Tick() override {
    // Noted before the throw, so the journal shows that a failing tick was reached.
    Note("OnlyTicks.Tick");
    if (fail) throw std::runtime_error("tick failed");
  }
  bool fail = false;
};

class FrameProbe : public Component {
 public:
  void Update() override { Note("component.Update"); }
  void FixedUpdate() override { Note("component.FixedUpdate"); }
  void LateUpdate() override { Note("component.LateUpdate"); }
};

class LifecycleTest : public Journaled {
 protected:
  // Must stay above rt: members are initialised in declaration order, and rt's initialiser copies
  // this pointer.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  void Frame(double dt) {
    // The clock moves first, so the frame that follows sees dt as its elapsed time.
    clock->Advance(dt);
    rt.Frame();
  }
};

TEST_F(LifecycleTest, InitializeTickFixedTickAndDisposeInTheirPlaces) {
  auto c = std::make_shared<DiContainer>(nullptr, "Game");
  c->BindInterfacesTo<First>().AsSingle();
  c->Bind<OnlyTicks>().AsSingle();
  // The same single as the line above, now also reachable as ITickable. This binding is what makes
  // it tick, and it ticks once per frame.
  c->Bind<ITickable>().To<OnlyTicks>().AsSingle();
  c->BindInterfacesTo<Second>().AsSingle();
  c->Initialize();
  EXPECT_EQ(journal, (std::vector<std::string>{"First.Initialize", "Second.Initialize"}));

  GameObject::Create("Probe")->AddComponent<FrameProbe>();
  Frame(0.001);  // no fixed step is due yet: Start, then Update
  journal.clear();
  Frame(0.02);  // one fixed step
  // Within a phase the components run before the container's services, and the services follow
  // binding order. OnlyTicks has no fixed tick, so it is missing from the first group.
  EXPECT_EQ(journal, (std::vector<std::string>{"component.FixedUpdate", "First.FixedTick", "Second.FixedTick",
                                               "component.Update", "First.Tick", "OnlyTicks.Tick", "Second.Tick",
                                               "component.LateUpdate"}));
  journal.clear();
  c->Dispose();
  EXPECT_EQ(journal, (std::vector<std::string>{"Second.Dispose", "First.Dispose"}));
  journal.clear();
  Frame(0.02);
  EXPECT_EQ(journal, (std::vector<std::string>{"component.FixedUpdate", "component.Update", "component.LateUpdate"}))
      << "a disposed container no longer ticks";
  c->Dispose();
  // The journal was not cleared after the last frame, so the three component lines must still be
  // the whole of it.
  EXPECT_EQ(journal.size(), 3u) << "disposal happens once";
}

TEST_F(LifecycleTest, AThrowingTickIsLoggedAndTheOthersStillTick) {
  DiContainer c;
  c.BindInterfacesTo<First>().AsSingle();
  c.Bind<ITickable>().To<OnlyTicks>().AsSingle();
  c.BindInterfacesTo<Second>().AsSingle();
  c.Initialize();
  // Index 1 follows from binding order: First, OnlyTicks, Second. A wrong index would throw
  // std::bad_cast here. The flag is set after Initialize, so the failure falls in the frame below.
  dynamic_cast<OnlyTicks&>(*c.ResolveAll<ITickable>()[1]).fail = true;
  journal.clear();
  LogCapture log;
  Frame(0.001);
  EXPECT_EQ(journal, (std::vector<std::string>{"First.Tick", "OnlyTicks.Tick", "Second.Tick"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Exception in OnlyTicks.Tick: tick failed"));
}

TEST_F(LifecycleTest, DestroyingTheContainerDisposesAndStopsTicking) {
  auto c = std::make_unique<DiContainer>();
  c->BindInterfacesTo<First>().AsSingle();
  c->Initialize();
  journal.clear();
  // No Dispose() call comes first: the destructor has to dispose the services itself.
  c.reset();
  EXPECT_EQ(journal, (std::vector<std::string>{"First.Dispose"}));
  // The runtime outlives the container, so a tick hook left registered would now call into a
  // destroyed object.
  Frame(0.02);
  EXPECT_EQ(journal.size(), 1u);
}

}  // namespace
