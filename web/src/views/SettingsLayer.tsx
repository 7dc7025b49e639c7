// The settings overlay. For now it hosts the AI section; the other sections join it here.
import { useEffect, useRef } from "react";
import { localized } from "../i18n/language";
import { isNative } from "../native";
import { selectAiProvider } from "../assistant/agent/providers";
import { AiPanel } from "../assistant/panel/AiPanel";
import type { WorkspacePageModel } from "./pageModel";
import { PAGE_TEXTS as T } from "./texts";

export function SettingsLayer({ model }: { model: WorkspacePageModel }) {
  const { page, workspace, session } = model;
  const ai = useRef<HTMLDetailsElement>(null);
  const focusAi = page.settingsFocus === "ai";
  useEffect(() => {
    if (focusAi) ai.current?.scrollIntoView?.({ block: "start" });
  }, [focusAi]);
  const selection = selectAiProvider(workspace.settings, page.ai);
  const { settings } = workspace;
  return (
    <div
      className="settings-layer"
      role="dialog"
      aria-modal="true"
      aria-label={localized(T.settings)}
    >
      <div className="settings-layer__bar">
        <button
          type="button"
          className="button-quiet"
          aria-label={localized(T.closeSettings)}
          onClick={() => model.closeSettings()}
        >
          ← {localized(T.back)}
        </button>
        {session.snapshot().status === "saving" && (
          <span className="quiet-status">{localized(T.saving)}</span>
        )}
      </div>
      <h1>{localized(T.settings)}</h1>
      <details className="settings-section" open={focusAi || undefined} ref={ai}>
        <summary>
          {localized(T.aiSection)}
          {selection !== undefined && (
            <span className="settings-section__summary">{selection.label}</span>
          )}
        </summary>
        <AiPanel
          settings={settings}
          ai={page.ai}
          selection={selection}
          native={isNative}
          focus={focusAi}
          onTest={model.testAi}
          onConnect={model.connectAi}
          onChoose={model.chooseAi}
          onEffort={model.setEffort}
        />
      </details>
    </div>
  );
}
