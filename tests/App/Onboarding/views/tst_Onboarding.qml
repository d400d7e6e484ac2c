import QtQuick
import QtTest
import Ovik
import Ovik.Onboarding
import Ovik.OnboardingFixture

// The night behind the scenes, as the story draws it.
Rectangle {
    id: root
    width: 1000
    height: 760
    color: Qt.rgba(0.03, 0.05, 0.09, 1)

    OnboardingFixture { id: fixture }

    Component { id: viewComponent; HatchOnboardingView { width: 1000; height: 760 } }
    Component { id: storyComponent; HatchOnboardingController {} }
    Component { id: interviewComponent; InterviewScene { width: 1000; height: 760 } }
    Component { id: revealComponent; RevealScene { width: 1000; height: 760 } }
    Component { id: namingComponent; NamingScene { width: 1000; height: 760 } }
    Component { id: powersComponent; PowersScene { width: 1000; height: 760 } }
    Component { id: doneComponent; DoneScene { width: 1000; height: 760 } }
    Component { id: connectComponent; ConnectorQuickConnect { width: 1000; height: 760; companionName: "Pip" } }
    Component { id: stageComponent; Item {
        width: 400; height: 300
        property alias dots: dots
        property alias bar: bar
        property alias banner: banner
        property alias egg: egg
        StepDots { id: dots; count: 3; index: 0 }
        LevelBar { id: bar; y: 40; width: 360; xp: 1; max: 4 }
        RarityBanner { id: banner; y: 80; rarity: "common" }
        CoreEggView { id: egg; y: 100; phase: "" }
    } }

    SignalSpy { id: finishedSpy; signalName: "finished" }

    TestCase {
        id: testCase
        name: "Onboarding"
        when: windowShown

        function init() {
            fixture.reset()
            OvikLanguage.setChoiceRaw("english")
        }
        function cleanup() {
            fixture.reset()
            OvikLanguage.setChoiceRaw("english")
        }

        function text(item, name) {
            const found = findChild(item, name)
            verify(found !== null, name)
            return found.label !== undefined ? found.label : found.text
        }

        // A story standing at the reveal, walked there with the real waits.
        function storyAtReveal() {
            const story = createTemporaryObject(storyComponent, root)
            story.openBox()
            story.answer("steady")
            tryCompare(story, "question", 1, 2000)
            story.answer("warm")
            tryCompare(story, "question", 2, 2000)
            story.answer("meetings")
            tryCompare(story, "scene", "hatch", 2000)
            tryCompare(story, "scene", "reveal", 6000)
            return story
        }

        function test_arrival_data() {
            return [
                { tag: "english", language: "english", badge: "DELIVERED", title: "A companion has been assigned to you",
                  line: "It's still asleep. Before we wake it, tell me three things about who it should become.",
                  button: "Open the box", skip: "Skip" },
                { tag: "korean", language: "korean", badge: "배송 완료", title: "당신에게 컴패니언 하나가 배정됐어요",
                  line: "아직 잠들어 있어요. 깨우기 전에, 어떤 아이가 될지 세 가지만 알려주세요.",
                  button: "상자 열기", skip: "건너뛰기" },
            ]
        }
        function test_arrival(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const view = createTemporaryObject(viewComponent, root)
            const story = view.story
            compare(story.scene, "arrival")
            tryVerify(() => findChild(view, "arrivalScene") !== null)
            compare(text(view, "deliveredBadge"), data.badge)
            compare(text(view, "arrivalTitle"), data.title)
            compare(text(view, "arrivalLine"), data.line)
            compare(text(view, "openBoxButton"), data.button)
            compare(findChild(view, "skipButton").text, data.skip)
            // One account only: no account menu.
            compare(findChild(view, "accountMenuButton").visible, false)
            if (data.language === "english") {
                wait(600)
                grabImage(view).save("onboarding-arrival.png")  // beside the test program
            }
            // Return opens the box; the progress says so at once.
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(story.scene, "interview")
            verify(fixture.setting("hatchProgress").indexOf("\"scene\":\"interview\"") >= 0)
            verify(fixture.setting("hatchProgress").indexOf("pace") < 0)
        }

        function test_interviewQuestions_data() {
            return [
                { tag: "english", language: "english",
                  titles: ["How do you like work handled?", "How should it talk to you?",
                           "What should it take off your plate first?"],
                  pace: "Review carefully — mistakes are expensive",
                  formal: "“I'll review, organize, and get back to you.”", plain: "Short and plain",
                  day: "Make sense of my day" },
                { tag: "korean", language: "korean",
                  titles: ["일을 어떻게 처리하는 편이에요?", "어떻게 말해줬으면 해요?", "가장 먼저 맡기고 싶은 건?"],
                  pace: "신중히 검토한다 — 실수는 비싸다",
                  formal: "「확인 후 정리해 회신드리겠습니다.」", plain: "짧고 담백하게",
                  day: "내 하루를 정리해줘" },
            ]
        }
        function test_interviewQuestions(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const story = createTemporaryObject(storyComponent, root)
            story.openBox()
            const scene = createTemporaryObject(interviewComponent, root, { story: story })
            compare(text(scene, "questionTitle"), data.titles[0])
            compare(findChild(scene, "choice_careful").title, data.pace)
            compare(findChild(scene, "choice_careful").subtitle, "")
            tryCompare(findChild(scene, "stepDot0"), "width", 26)
            tryCompare(findChild(scene, "stepDot1"), "width", 8)
            verify(!findChild(scene, "choice_steady").selected)

            mouseClick(findChild(scene, "choice_steady"))
            compare(story.pace, "steady")
            verify(findChild(scene, "choice_steady").selected)
            compare(story.question, 0)
            tryCompare(story, "question", 1, 2000)
            compare(text(scene, "questionTitle"), data.titles[1])
            // The tone samples, each under its chip; none chosen yet.
            compare(findChild(scene, "choice_formal").subtitle, data.formal)
            compare(findChild(scene, "choice_plain").title, data.plain)
            compare(findChild(scene, "choice_warm").symbol, "quote.bubble")
            verify(!findChild(scene, "choice_warm").selected)

            if (data.language === "english")
                grabImage(scene).save("onboarding-interview.png")  // beside the test program
            mouseClick(findChild(scene, "choice_plain"))
            tryCompare(story, "question", 2, 2000)
            compare(text(scene, "questionTitle"), data.titles[2])
            compare(findChild(scene, "choice_day").title, data.day)
            compare(findChild(scene, "choice_flow").symbol, "moon.zzz.fill")
            tryCompare(findChild(scene, "stepDot2"), "width", 26)
            mouseClick(findChild(scene, "choice_day"))
            tryCompare(story, "scene", "hatch", 2000)
            compare(story.question, 2)
        }

        function test_reveal_data() {
            return [
                { tag: "english", language: "english", rerolls: ["Re-roll 3/3", "Re-roll 2/3", "Re-roll 1/3", "Re-roll 0/3"],
                  thisOne: "This one" },
                { tag: "korean", language: "korean", rerolls: ["다시 뽑기 3/3", "다시 뽑기 2/3", "다시 뽑기 1/3", "다시 뽑기 0/3"],
                  thisOne: "이 아이로 할래요" },
            ]
        }
        function test_reveal(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const story = storyAtReveal()
            const scene = createTemporaryObject(revealComponent, root, { story: story })
            compare(text(scene, "archetype"), story.archetype)
            verify(story.archetype.length > 0)
            compare(findChild(scene, "traits").children.length - 1, story.traits.length)
            compare(text(scene, "skinLine"), story.skinLine)
            compare(findChild(scene, "legendaryRing").visible, story.rarity === "legendary")
            compare(findChild(scene, "rarityBanner").rarity, story.rarity)
            compare(text(scene, "thisOneButton"), data.thisOne)
            for (let i = 0; i < 3; ++i) {
                compare(findChild(scene, "rerollLabel").text, data.rerolls[i])
                verify(findChild(scene, "rerollButton").enabled)
                mouseClick(findChild(scene, "rerollButton"))
                compare(story.scene, "hatch")
                compare(story.confetti, false)
                tryCompare(story, "scene", "reveal", 4000)
            }
            compare(findChild(scene, "rerollLabel").text, data.rerolls[3])
            verify(!findChild(scene, "rerollButton").enabled)
            mouseClick(findChild(scene, "thisOneButton"))
            compare(story.scene, "naming")
            compare(story.companionName, story.nameCandidates[0])
        }

        function test_legendaryRevealPicture() {
            verify(fixture.storeRevealOf("legendary"))
            const view = createTemporaryObject(viewComponent, root)
            compare(view.story.scene, "reveal")
            compare(view.story.rarity, "legendary")
            tryVerify(() => findChild(view, "revealScene") !== null)
            const scene = findChild(view, "revealScene")
            verify(findChild(scene, "legendaryRing").visible)
            compare(findChild(scene, "rarityName").text, "LEGENDARY")
            compare(findChild(scene, "star3").symbol, "star.fill")
            // Restored without confetti, as the reveal was left.
            compare(view.story.confetti, false)
            wait(900)
            grabImage(view).save("onboarding-legendary-reveal.png")  // beside the test program
            // Return is "This one".
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(view.story.scene, "naming")
        }

        function test_naming_data() {
            return [
                { tag: "english", language: "english", title: "Give it a name", placeholder: "…or type your own",
                  owner: "And you are?", ownerPlaceholder: "Your name", button: "Name it" },
                { tag: "korean", language: "korean", title: "이름을 지어주세요", placeholder: "또는 직접 지어주기",
                  owner: "그리고 당신은요?", ownerPlaceholder: "당신의 이름", button: "이름 붙이기" },
            ]
        }
        function test_naming(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const story = storyAtReveal()
            story.chooseThisOne()
            const scene = createTemporaryObject(namingComponent, root, { story: story })
            const first = story.nameCandidates[0]
            compare(text(scene, "namingTitle"), data.title)
            compare(findChild(scene, "nameField").placeholderText, data.placeholder)
            compare(findChild(scene, "nameField").text, first)
            compare(text(scene, "ownerCaption"), data.owner)
            compare(findChild(scene, "ownerField").placeholderText, data.ownerPlaceholder)
            compare(text(scene, "nameItButton"), data.button)
            // The first candidate is in the field, its chip lit, the greeting shown.
            const chip = findChild(scene, "nameChip_" + first)
            verify(chip.chosen)
            compare(text(scene, "namingGreeting"), "“" + story.greeting + "”")
            verify(findChild(scene, "namingGreeting").visible)
            verify(findChild(scene, "nameItButton").enabled)

            // Blanks only: no greeting, "Name it" off, yet the face is happy.
            story.companionName = "   "
            verify(!chip.chosen)
            verify(!findChild(scene, "namingGreeting").visible)
            verify(!findChild(scene, "nameItButton").enabled)
            compare(findChild(scene, "namingFace").mood, "happy")
            story.nameIt()
            compare(story.scene, "naming")
            story.companionName = ""
            compare(findChild(scene, "namingFace").mood, "idle")

            // A chip fills the field; one letter more and it goes dark.
            const second = story.nameCandidates[story.nameCandidates.length - 1]
            mouseClick(findChild(scene, "nameChip_" + second))
            compare(story.companionName, second)
            compare(findChild(scene, "nameField").text, second)
            verify(findChild(scene, "nameChip_" + second).chosen)
            story.companionName = second + "x"
            verify(!findChild(scene, "nameChip_" + second).chosen)
            if (data.language === "korean")
                grabImage(scene).save("onboarding-naming.png")  // beside the test program
            mouseClick(findChild(scene, "nameItButton"))
            compare(story.scene, "powers")
        }

        function test_powersOnAFreshMachine_data() {
            return [
                { tag: "english", language: "english", title: "Wake Pip's abilities", later: "The rest later", next: "Next",
                  wake: "Wake", openSettings: "Open Settings", awake: "AWAKE",
                  shape: "That doesn't look like a code — paste it exactly as in the mail.",
                  eyes: "Run OVIK in an X11 session and it wakes on its own.",
                  brainTitle: "Brain — weaves your memory",
                  roster: "\nWaking it also lets OVIK read a call's participants from the screen while recording." },
                { tag: "korean", language: "korean", title: "Pip의 능력을 깨워요", later: "나머지는 나중에", next: "다음",
                  wake: "깨우기", openSettings: "설정 열기", awake: "깨어남",
                  shape: "코드 모양이 맞지 않아요 — 메일의 코드를 그대로 붙여 넣어 주세요.",
                  eyes: "X11 세션에서 OVIK를 실행하면 자동으로 깨어나요.",
                  brainTitle: "Brain — 기억을 엮어요",
                  roster: "\n깨우면 녹음 중에 통화 화면에서 참석자 이름도 읽어요." },
            ]
        }
        function test_powersOnAFreshMachine(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const story = storyAtReveal()
            story.chooseThisOne()
            story.companionName = "Pip"
            story.nameIt()
            const scene = createTemporaryObject(powersComponent, root, { story: story })
            // No key, no microphone, no screen: only the wiki is awake.
            tryCompare(story, "xp", 1)
            compare(text(scene, "powersTitle"), data.title)
            compare(text(scene, "powersNextButton"), data.later)
            compare(findChild(scene, "powersFace").mood, "thinking")
            compare(findChild(scene, "levelCount").text, "1/4 XP")
            const brain = findChild(scene, "powerCard_brain")
            const ears = findChild(scene, "powerCard_ears")
            const eyes = findChild(scene, "powerCard_eyes")
            const wiki = findChild(scene, "powerCard_wiki")
            compare(text(brain, "powerTitle"), data.brainTitle)
            // Waking the eyes allows the screen pictures the meeting roster
            // reads too; the card says so before the press.
            const eyesDetail = text(eyes, "powerDetail")
            verify(eyesDetail.endsWith(data.roster), eyesDetail)
            compare(findChild(wiki, "wakeButton").visible, false)
            compare(findChild(wiki, "awakeBadge").visible, true)
            compare(findChild(brain, "wakeLabel").text, data.wake)
            verify(findChild(brain, "brainBlock").visible)
            verify(findChild(ears, "earsBlock").visible)

            // A key in capitals is no key: it goes to the invite path, refused.
            brain.controller.anthropicKey = "SK-ANT-abc"
            mouseClick(findChild(brain, "wakeButton"))
            compare(brain.controller.status, "needsSettings")
            compare(text(brain, "powerMessage"), data.shape)
            compare(findChild(brain, "wakeLabel").text, data.wake)
            compare(fixture.key("anthropic"), "")
            // A pasted key with a line break is trimmed and kept.
            brain.controller.anthropicKey = "sk-ant-abc\n"
            mouseClick(findChild(brain, "wakeButton"))
            compare(brain.controller.status, "awake")
            compare(fixture.key("anthropic"), "sk-ant-abc")
            verify(!findChild(brain, "brainBlock").visible)
            compare(story.xp, 2)

            // The microphone refused: the coach is called; allowed: awake.
            mouseClick(findChild(ears, "wakeButton"))
            tryCompare(ears.controller, "status", "needsSettings")
            compare(fixture.guided, ["microphone"])
            compare(findChild(ears, "wakeLabel").text, data.openSettings)
            fixture.microphone = true
            ears.controller.openAIKey = "sk-open"
            mouseClick(findChild(ears, "wakeButton"))
            tryCompare(ears.controller, "status", "awake")
            compare(fixture.key("openAI"), "sk-open")
            compare(ears.controller.openAIKey, "")
            compare(story.xp, 3)

            // The screen refused: the X11 hint, then the coach on "Open Settings".
            mouseClick(findChild(eyes, "wakeButton"))
            compare(eyes.controller.status, "needsSettings")
            compare(text(eyes, "powerMessage"), data.eyes)
            compare(findChild(eyes, "wakeLabel").text, data.openSettings)
            mouseClick(findChild(eyes, "wakeButton"))
            compare(fixture.guided, ["microphone", "screenRecording"])
            compare(eyes.controller.status, "needsSettings")
            // The screen answers: the watch wakes the card within a second or so.
            fixture.screen = true
            tryCompare(eyes.controller, "status", "awake", 3000)
            compare(story.xp, 4)
            compare(text(scene, "powersNextButton"), data.next)
            compare(findChild(scene, "powersFace").mood, "happy")
            compare(findChild(scene, "levelText").text, "Lv.2")
            if (data.language === "english")
                grabImage(scene).save("onboarding-powers.png")  // beside the test program
            mouseClick(findChild(scene, "powersNextButton"))
            compare(story.scene, "connect")
        }

        // Each service's key in the other's field: nothing kept, the card
        // does not go on, and the line under the field says whose key it is
        // until the field is edited; the right key is kept afterwards.
        function test_keysOfTheOtherServiceAreNotKept() {
            OvikLanguage.setChoiceRaw("english")
            const story = createTemporaryObject(storyComponent, root)
            const scene = createTemporaryObject(powersComponent, root, { story: story })
            const brain = findChild(scene, "powerCard_brain")
            const ears = findChild(scene, "powerCard_ears")

            brain.controller.anthropicKey = " sk-proj-abc\n"
            mouseClick(findChild(brain, "wakeButton"))
            compare(brain.controller.status, "locked")
            compare(fixture.key("anthropic"), "")
            compare(text(brain, "anthropicKeyRefusal"), "That's an OpenAI key (sk-…), so it wasn't saved — this field "
                    + "takes an invite code or an Anthropic key (sk-ant-…). An OpenAI key goes in the Ears card.")
            verify(findChild(brain, "anthropicKeyRefusal").visible)
            compare(findChild(ears, "openAIKeyRefusal").visible, false)
            brain.controller.anthropicKey = "sk-ant-abc"
            compare(findChild(brain, "anthropicKeyRefusal").visible, false)

            ears.controller.openAIKey = "sk-ant-abc"
            compare(ears.controller.storeOpenAIKey(), false)
            compare(fixture.key("openAI"), "")
            compare(ears.controller.openAIKey, "sk-ant-abc")
            verify(findChild(ears, "openAIKeyRefusal").visible)
            // The press goes no further either: no microphone asked.
            compare(ears.controller.status, "locked")
            mouseClick(findChild(ears, "wakeButton"))
            compare(ears.controller.status, "locked")
            compare(fixture.guided, [])
            compare(fixture.key("openAI"), "")
            ears.controller.openAIKey = "sk-proj-abc"
            compare(findChild(ears, "openAIKeyRefusal").visible, false)
            compare(ears.controller.storeOpenAIKey(), true)
            compare(fixture.key("openAI"), "sk-proj-abc")
        }

        function test_brainKeyNotKept() {
            fixture.breakKeyStore()
            const story = createTemporaryObject(storyComponent, root)
            const scene = createTemporaryObject(powersComponent, root, { story: story })
            const brain = findChild(scene, "powerCard_brain")
            brain.controller.anthropicKey = "sk-ant-abc"
            mouseClick(findChild(brain, "wakeButton"))
            // Not kept, so not awake; the line says why.
            compare(brain.controller.status, "needsSettings")
            compare(text(brain, "powerMessage"), fixture.keyStoreNotice())
            compare(story.xp, 1)
            // A failed OpenAI save keeps what was typed.
            const ears = findChild(scene, "powerCard_ears")
            ears.controller.openAIKey = "sk-open"
            ears.controller.storeOpenAIKey()
            compare(ears.controller.openAIKey, "sk-open")
        }

        // Without a connector key, the notice says where one comes from: the
        // Brain step's invite code while that step asks for one, Settings
        // once an Anthropic key is kept (the Brain step then shows no field).
        function test_quickConnectWithoutComposio_data() {
            return [
                { tag: "english", language: "english", title: "The world Pip can see",
                  notice: "Enter your invite code in the Brain step first — then these connect right here.",
                  connect: "Connect 5 at once", later: "Later", obsidian: "Pick a vault folder (local)" },
                { tag: "korean", language: "korean", title: "Pip이 볼 수 있는 세계",
                  notice: "먼저 Brain 단계에서 초대 코드를 넣어주세요 — 그러면 여기서 바로 연결할 수 있어요.",
                  connect: "선택한 5개 한 번에 연결", later: "나중에 할게요", obsidian: "볼트 폴더 고르기 (로컬)" },
                { tag: "english, Anthropic key kept", language: "english", anthropic: "sk-ant-kept",
                  title: "The world Pip can see",
                  notice: "Linking apps here needs a Composio key. Once you're set up, add one in Settings › Connectors "
                          + "and link your apps there.",
                  connect: "Connect 5 at once", later: "Later", obsidian: "Pick a vault folder (local)" },
                { tag: "korean, Anthropic key kept", language: "korean", anthropic: "sk-ant-kept",
                  title: "Pip이 볼 수 있는 세계",
                  notice: "여기서 앱을 연결하려면 Composio 키가 필요해요. 설정을 마친 뒤 설정 › 커넥터에서 키를 넣으면 "
                          + "거기서 연결할 수 있어요.",
                  connect: "선택한 5개 한 번에 연결", later: "나중에 할게요", obsidian: "볼트 폴더 고르기 (로컬)" },
            ]
        }
        function test_quickConnectWithoutComposio(data) {
            OvikLanguage.setChoiceRaw(data.language)
            if (data.anthropic) {
                fixture.setKey("anthropic", data.anthropic)
                // The Brain step this notice speaks of asks for nothing then.
                const story = createTemporaryObject(storyComponent, root)
                const scene = createTemporaryObject(powersComponent, root, { story: story })
                verify(!findChild(findChild(scene, "powerCard_brain"), "anthropicField").visible)
                scene.visible = false
            }
            const view = createTemporaryObject(connectComponent, root)
            compare(text(view, "connectTitle"), data.title)
            verify(findChild(view, "notConfiguredNotice").visible)
            compare(text(view, "notConfiguredNotice"), data.notice)
            compare(text(view, "connectLabel"), data.connect)
            compare(text(view, "laterLabel"), data.later)
            compare(text(view, "obsidianCaption"), data.obsidian)
            verify(!findChild(view, "connectButton").enabled)
            verify(!findChild(view, "tileGrid").enabled)
            compare(findChild(view, "tileGrid").opacity, 0.5)
            compare(findChild(view, "tile_GMAIL").state_, "selected")
            compare(findChild(view, "tile_GITHUB").state_, "idle")
            // A user id of our own was made for the account.
            verify(/^ovik-[0-9A-F]{8}$/.test(fixture.setting("composioUserId")), fixture.setting("composioUserId"))
            if (data.language === "korean")
                grabImage(view).save(data.anthropic ? "onboarding-connect-key-kept.png" : "onboarding-connect.png")
            // "Later" still moves on.
            let nexts = 0
            view.next.connect(() => nexts++)
            mouseClick(findChild(view, "laterButton"))
            compare(nexts, 1)
        }

        function test_done_data() {
            return [
                { tag: "english", language: "english", heading: "FIRST QUEST", start: "Start with Pip",
                  quest: "Record your first meeting — a summary lands when it ends" },
                { tag: "korean", language: "korean", heading: "첫 퀘스트", start: "Pip과 시작하기",
                  quest: "첫 회의를 녹음해보세요 — 끝나면 요약이 도착해요" },
                { tag: "korean, a name ending in a vowel", language: "korean", name: "코미토", heading: "첫 퀘스트",
                  start: "코미토와 시작하기", quest: "첫 회의를 녹음해보세요 — 끝나면 요약이 도착해요" },
            ]
        }
        function test_done(data) {
            OvikLanguage.setChoiceRaw(data.language)
            const story = createTemporaryObject(storyComponent, root)
            story.companionName = data.name || "Pip"
            story.skip()
            const scene = createTemporaryObject(doneComponent, root, { story: story })
            compare(text(scene, "questHeading"), data.heading)
            compare(text(scene, "questText"), data.quest)
            compare(findChild(scene, "questSymbol").symbol, "waveform")
            compare(text(scene, "startButton"), data.start)
            compare(text(scene, "doneGreeting"), story.greeting)
            verify(story.greeting.length > 0)
        }

        function test_stageViews() {
            const stage = createTemporaryObject(stageComponent, root)
            tryCompare(findChild(stage.dots, "stepDot0"), "width", 26)
            compare(findChild(stage.dots, "stepDot0").color, Theme.ovikOrange)
            tryCompare(findChild(stage.dots, "stepDot2"), "width", 8)
            stage.dots.index = 2
            compare(findChild(stage.dots, "stepDot1").color, Theme.ovikOrange)
            tryCompare(findChild(stage.dots, "stepDot2"), "width", 26, 2000)
            // One star of four for a common companion, four for a legendary one.
            compare(findChild(stage.banner, "star0").symbol, "star.fill")
            compare(findChild(stage.banner, "star1").symbol, "star")
            stage.banner.rarity = "legendary"
            compare(findChild(stage.banner, "star3").symbol, "star.fill")
            // The level bar divides by at least 1 and reads Lv.2 when full.
            compare(findChild(stage.bar, "levelText").text, "Lv.1")
            stage.bar.max = 0
            stage.bar.xp = 0
            compare(findChild(stage.bar, "levelText").text, "Lv.2")
            compare(HatchStageMath.levelFill(1, 0, 100), 100)
            compare(HatchStageMath.levelFill(2, 4, 100), 50)
            // The confetti draws for 2.6 seconds, then nothing.
            compare(HatchStageMath.confettiCount(0), 110)
            compare(HatchStageMath.confettiCount(2.59), 110)
            compare(HatchStageMath.confettiCount(2.6), 0)
            // A bursting egg fades away with its flash on.
            stage.egg.phase = "burst"
            verify(findChild(stage.egg, "flash").visible)
            tryCompare(findChild(stage.egg, "eggStack"), "opacity", 0, 2000)
        }

        // The whole story with Return and clicks, from a fresh start to done.
        function test_walkTheStory() {
            const view = createTemporaryObject(viewComponent, root)
            finishedSpy.target = view
            finishedSpy.clear()
            const story = view.story
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(story.scene, "interview")
            for (const value of ["swift", "formal", "flow"]) {
                tryVerify(() => findChild(view, "choice_" + value) !== null, 3000)
                // A new question slides in: click once it has come to rest,
                // or a busy machine clicks where another answer arrives.
                const block = findChild(view, "questionBlock")
                tryVerify(() => block.opacity === 1 && block.transform[0].x === 0, 3000)
                waitForRendering(view)
                mouseClick(findChild(view, "choice_" + value))
            }
            tryCompare(story, "scene", "reveal", 6000)
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(story.scene, "naming")
            keyClick(Qt.Key_Return)
            compare(story.scene, "powers")
            keyClick(Qt.Key_Return)
            compare(story.scene, "connect")
            tryVerify(() => findChild(view, "laterButton") !== null)
            mouseClick(findChild(view, "laterButton"))
            compare(story.scene, "done")
            compare(story.confetti, true)
            verify(findChild(view, "confetti").visible)
            compare(findChild(view, "skipButton").visible, false)
            tryVerify(() => findChild(view, "doneScene") !== null)
            compare(findChild(view, "questSymbol").symbol, "moon.zzz.fill")
            wait(700)
            grabImage(view).save("onboarding-done.png")  // beside the test program
            view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(finishedSpy.count, 1)
            verify(fixture.flag("macOnboarded"))
            compare(fixture.setting("hatchProgress"), "")
            verify(fixture.setting("hatchedCompanion").length > 0)
        }

        // Return is the powers scene's default action, also once the brain
        // card has woken from a key typed in its field (the hidden field
        // keeps the focus); while the field shows, Return there does nothing.
        function test_returnGoesOnAfterTheBrainWakes() {
            OvikLanguage.setChoiceRaw("english")
            const view = createTemporaryObject(viewComponent, root)
            const story = view.story
            story.openBox()
            story.answer("steady")
            tryCompare(story, "question", 1, 2000)
            story.answer("warm")
            tryCompare(story, "question", 2, 2000)
            story.answer("meetings")
            tryCompare(story, "scene", "reveal", 8000)
            story.chooseThisOne()
            story.companionName = "Pip"
            story.nameIt()
            compare(story.scene, "powers")
            let brain = null
            tryVerify(() => (brain = findChild(view, "powerCard_brain")) !== null, 3000)
            const field = findChild(brain, "anthropicField")
            tryVerify(() => field.visible && field.width > 0, 3000)
            waitForRendering(view)
            mouseClick(field)
            verify(field.activeFocus)
            keyClick(Qt.Key_Return)
            compare(story.scene, "powers")

            brain.controller.anthropicKey = "sk-ant-abc"
            brain.controller.wake()
            compare(brain.controller.status, "awake")
            verify(!field.visible)
            keyClick(Qt.Key_Return)
            compare(story.scene, "connect")
        }

        // The whole story standing at the powers scene, its cards on show.
        function viewAtThePowers() {
            const view = createTemporaryObject(viewComponent, root)
            const story = view.story
            story.openBox()
            story.answer("steady")
            tryCompare(story, "question", 1, 2000)
            story.answer("warm")
            tryCompare(story, "question", 2, 2000)
            story.answer("meetings")
            tryCompare(story, "scene", "reveal", 8000)
            story.chooseThisOne()
            story.companionName = "Pip"
            story.nameIt()
            compare(story.scene, "powers")
            let ears = null
            tryVerify(() => (ears = findChild(view, "powerCard_ears")) !== null, 3000)
            tryVerify(() => findChild(ears, "openAIField").visible && findChild(ears, "openAIField").width > 0, 3000)
            waitForRendering(view)
            return view
        }
        function typeInto(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            for (const c of text)
                keyClick(c)
            compare(field.text, text)
        }
        // The ways out of the Ears field: Tab to the next control, the
        // scene's bottom button, Escape (the scene's "later"), Return once
        // the field is left, and the skip button.
        function leaveBy(view, how) {
            switch (how) {
            case "tab": keyClick(Qt.Key_Tab); break
            case "rest later": mouseClick(findChild(view, "powersNextButton")); break
            case "escape": keyClick(Qt.Key_Escape); break
            case "skip": mouseClick(findChild(view, "skipButton")); break
            }
        }

        // An OpenAI key typed into the Ears field is kept however the field
        // is left, not only by Return; the scene goes on where the way out
        // leads on.
        function test_aTypedOpenAIKeyIsKeptHoweverTheFieldIsLeft_data() {
            return [
                { tag: "tab", how: "tab", scene: "powers" },
                { tag: "rest later", how: "rest later", scene: "connect" },
                { tag: "escape", how: "escape", scene: "connect" },
                { tag: "skip", how: "skip", scene: "done" },
            ]
        }
        function test_aTypedOpenAIKeyIsKeptHoweverTheFieldIsLeft(data) {
            const view = viewAtThePowers()
            const ears = findChild(view, "powerCard_ears")
            typeInto(findChild(ears, "openAIField"), "sk-proj-typed")
            leaveBy(view, data.how)
            compare(fixture.key("openAI"), "sk-proj-typed")
            compare(view.story.scene, data.scene)
            // The microphone was not asked on the way.
            compare(fixture.guided, [])
        }

        // A key the rule refuses is not kept however the field is left, and
        // the scene does not go on over it: the field keeps the text and the
        // keyboard, its line saying why. Emptied, the scene goes on.
        function test_aRefusedKeyHoldsTheScene_data() {
            return [
                { tag: "rest later", how: "rest later" },
                { tag: "escape", how: "escape" },
                { tag: "skip", how: "skip" },
            ]
        }
        function test_aRefusedKeyHoldsTheScene(data) {
            const view = viewAtThePowers()
            const ears = findChild(view, "powerCard_ears")
            const field = findChild(ears, "openAIField")
            typeInto(field, "sk-ant-typed")
            leaveBy(view, data.how)
            compare(view.story.scene, "powers")
            compare(fixture.key("openAI"), "")
            compare(field.text, "sk-ant-typed")
            verify(field.activeFocus)
            verify(findChild(ears, "openAIKeyRefusal").visible)
            compare(text(ears, "openAIKeyRefusal"), "That's an Anthropic key (sk-ant-…), so it wasn't saved as the "
                    + "OpenAI key — this field takes an OpenAI key (sk-…). An Anthropic key goes in the Brain card.")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            leaveBy(view, data.how)
            verify(view.story.scene !== "powers")
            compare(fixture.key("openAI"), "")
        }

        // Held once for a refused key, the story goes on at the next try:
        // the line has said why, and the key is not kept.
        function test_aRefusedKeyHoldsTheSceneOnce_data() { return test_aRefusedKeyHoldsTheScene_data() }
        function test_aRefusedKeyHoldsTheSceneOnce(data) {
            const view = viewAtThePowers()
            const ears = findChild(view, "powerCard_ears")
            const field = findChild(ears, "openAIField")
            typeInto(field, "ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78")
            leaveBy(view, data.how)
            compare(view.story.scene, "powers")
            verify(findChild(ears, "openAIKeyRefusal").visible)
            leaveBy(view, data.how)
            verify(view.story.scene !== "powers")
            compare(fixture.key("openAI"), "")
        }

        // The brain's field left by Tab wakes the brain with what it holds,
        // as its Wake does: an Anthropic key is kept.
        function test_theBrainWakesWhenItsFieldIsLeft() {
            const view = viewAtThePowers()
            const brain = findChild(view, "powerCard_brain")
            typeInto(findChild(brain, "anthropicField"), "sk-ant-typed")
            keyClick(Qt.Key_Tab)
            compare(brain.controller.status, "awake")
            compare(fixture.key("anthropic"), "sk-ant-typed")
        }

        function test_skipMidHatchStaysDone() {
            const story = createTemporaryObject(storyComponent, root)
            story.openBox()
            story.answer("careful")
            // Skipped while the advance waits: the story stays done.
            story.skip()
            compare(story.scene, "done")
            wait(600)
            compare(story.scene, "done")
            compare(story.question, 0)
        }
    }
}
