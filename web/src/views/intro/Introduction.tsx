// The first-run introduction: four steps in a modal dialog that only its own buttons close.
import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { LANGUAGE_NAMES, LANGUAGES, localized } from "../../i18n/language";
import { useLanguage } from "../../i18n/useLanguage";
import { isNative } from "../../native";
import { providerUsable, selectAiProvider } from "../../assistant/agent/providers";
import { AiPanel } from "../../assistant/panel/AiPanel";
import { displayAccelerator } from "../../settings/accelerator";
import { Mascot } from "../Mascot";
import { mascotSize, useShortWindow } from "../shortWindow";
import type { WorkspacePageModel } from "../pageModel";
import { INTRO_TEXTS as T } from "./texts";
import "./intro.css";

const STEPS = 4;

export function Introduction({ model }: { model: WorkspacePageModel }) {
  const language = useLanguage();
  const [step, setStep] = useState(0);
  const short = useShortWindow();
  const main = useRef<HTMLButtonElement>(null);
  const { settings } = model.workspace;
  const selection = selectAiProvider(settings, model.page.ai);
  // The built-in AI is promised only where it can answer: with the Tavro cloud set up.
  const builtInAi = providerUsable(model.page.ai, "tavro", settings);
  const next = () => setStep((current) => Math.min(current + 1, STEPS - 1));

  // The step's main button takes the focus whenever the step changes.
  useEffect(() => {
    main.current?.focus();
  }, [step]);

  const headings = [
    T.hiHeading,
    builtInAi ? T.aiHeading : T.ownAiHeading,
    T.barHeading,
    T.dataHeading,
  ];
  let body: ReactNode;
  let actions: ReactNode;
  if (step === 0) {
    body = (
      <>
        <div className="intro__mascot">
          <Mascot state="hover" size={mascotSize(200, short)} />
        </div>
        <p>{localized(T.hiText)}</p>
        <div className="segmented" role="radiogroup" aria-label={localized(T.language)}>
          {LANGUAGES.map((choice) => (
            <button
              key={choice}
              type="button"
              role="radio"
              className="segmented__option"
              aria-checked={choice === language}
              onClick={() => model.updateSettings({ language: choice })}
            >
              {LANGUAGE_NAMES[choice]}
            </button>
          ))}
        </div>
      </>
    );
    actions = (
      <button ref={main} type="button" className="button-primary" onClick={next}>
        {localized(T.letsGo)}
      </button>
    );
  } else if (step === 1) {
    body = (
      <>
        <p className="intro__ai-text">{localized(builtInAi ? T.aiText : T.ownAiText)}</p>
        <div className="intro__panel">
          <AiPanel
            compact
            settings={settings}
            ai={model.page.ai}
            selection={selection}
            native={isNative}
            online={model.page.online}
            onTest={model.testAi}
            onConnect={model.connectAi}
            onReady={model.aiReady}
            onChoose={model.chooseAi}
            onEffort={model.setEffort}
          />
        </div>
      </>
    );
    actions =
      selection === undefined ? (
        <button ref={main} type="button" className="button-primary" onClick={next}>
          {localized(T.later)}
        </button>
      ) : (
        <>
          <button type="button" className="button-quiet" onClick={next}>
            {localized(T.next)}
          </button>
          <button ref={main} type="button" className="button-primary" onClick={next}>
            {localized(T.continueWith)}
            {selection.label}
          </button>
        </>
      );
  } else if (step === 2) {
    body = (
      <>
        <div className="intro__bar" aria-hidden="true">
          <Mascot state="idle" size={28} />
          <span className="intro__bar-name">Tavro</span>
          <span className="intro__bar-state">{localized(T.ready)}</span>
        </div>
        <ul className="intro__points">
          <li>{localized(T.barHover)}</li>
          <li>{localized(T.barDrop)}</li>
          <li>
            {localized(T.barShortcut)}
            <kbd>{displayAccelerator(settings.shortcut, language)}</kbd>.
          </li>
        </ul>
      </>
    );
    actions = (
      <button ref={main} type="button" className="button-primary" onClick={next}>
        {localized(T.gotIt)}
      </button>
    );
  } else {
    body = (
      <ul className="intro__points">
        <li>{localized(T.dataStored)}</li>
        <li>{localized(builtInAi ? T.dataAi : T.dataOwnAi)}</li>
        <li>{localized(T.dataLocal)}</li>
      </ul>
    );
    actions = (
      <button
        ref={main}
        type="button"
        className="button-primary"
        onClick={model.finishIntroduction}
      >
        {localized(T.finish)}
      </button>
    );
  }

  const keep = (event: Event) => event.preventDefault();
  return (
    <Dialog.Root open>
      {/* This page's own body: where no container is given, the dialog goes into whatever
          document the window shows when it opens, a reloaded page's next one included. */}
      <Dialog.Portal container={document.body}>
        <Dialog.Overlay className="intro-overlay" />
        <Dialog.Content
          className="intro"
          aria-modal="true"
          aria-describedby={undefined}
          data-step={step + 1}
          onEscapeKeyDown={keep}
          onPointerDownOutside={keep}
          onInteractOutside={keep}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            main.current?.focus();
          }}
        >
          <Dialog.Title className="intro__heading">{localized(headings[step]!)}</Dialog.Title>
          <div className="intro__body">{body}</div>
          <div className="intro__actions">{actions}</div>
          <footer className="intro__footer">
            <div
              className="intro__dots"
              role="group"
              aria-label={`${localized(T.step)}${step + 1}${localized(T.of)}${STEPS}`}
            >
              {Array.from({ length: STEPS }, (_, index) => (
                <button
                  key={index}
                  type="button"
                  className="intro__dot"
                  aria-label={`${localized(T.step)}${index + 1}`}
                  aria-current={index === step ? "step" : undefined}
                  onClick={() => setStep(index)}
                />
              ))}
            </div>
            <button type="button" className="button-quiet" onClick={model.finishIntroduction}>
              {localized(T.skip)}
            </button>
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
