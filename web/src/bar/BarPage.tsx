// The bar window's page: the desktop widget around one bar page model.
import { useEffect, useState, useSyncExternalStore } from "react";
import { useLanguage } from "../i18n/useLanguage";
import { isNative } from "../native";
import { localized } from "../i18n/language";
import { LOAD_TEXTS, loadNote } from "../workspace/loadNote";
import { cannotSave } from "../workspace/session";
import { type BarDeps, BarPageModel } from "./barPageModel";
import { DesktopWidget } from "./widget/DesktopWidget";

export function BarPage({ deps }: { deps?: BarDeps }) {
  useLanguage();
  const [model] = useState(() => new BarPageModel(deps));
  useEffect(() => model.start(), [model]);
  useSyncExternalStore(model.subscribe, model.getVersion);
  const { page, ask, intake, session } = model;
  const settings = session.state.settings;
  // Until the stored workspace is read, why it is not (yet) is the bar's note.
  const loading = loadNote(session.snapshot());
  const note =
    loading === undefined
      ? page.error || undefined
      : session.snapshot().damaged
        ? `${loading.text} ${localized(LOAD_TEXTS.wayOnInWindow)}`
        : loading.text;
  return (
    // The AI the bar asks follows the workspace window's choice, which arrives with its saves.
    // Whether the program heard that the page listens is told for the end-to-end tests, which
    // must not take the page's command slots before it could say so.
    <div
      className="bar-view"
      data-testid="bar-view"
      data-ai-provider={settings.aiProvider}
      data-program-hears={page.programHears ? "true" : "false"}
    >
      <DesktopWidget
        state={page.avatar}
        settings={{
          reducedMotion: settings.reducedMotion,
          energySaver: settings.energySaver,
          textScale: settings.textScale,
        }}
        warning={note}
        activationKey={page.activationKey}
        collapseKey={page.collapseKey}
        cutToIsland={page.cutToIsland}
        nativeHover={page.nativeHover}
        notch={page.notch}
        windowDrag={page.windowDrag}
        windowDragPoint={page.windowDragPoint}
        windowOffer={page.windowOffer}
        fileDrop={page.fileDrop}
        task={model.task}
        attachments={model.attachments}
        unsaved={cannotSave(session.snapshot())}
        loading={!session.snapshot().loaded}
        suggestions={model.suggestions}
        reading={intake.pending > 0}
        askWaiting={ask.waiting}
        hint={page.hint || undefined}
        activity={model.activity}
        talkPulse={page.talkPulse}
        celebrate={page.celebrate}
        onHitRegionsChange={model.reportRegions}
        onActivationDrawn={model.activationDrawn}
        onOpenWorkspace={model.openWorkspaceWindow}
        onOpenResult={ask.run?.documentId === undefined ? undefined : model.openResult}
        onSetup={model.openSetup}
        onPickFiles={model.pickFiles}
        onDropContext={model.dropContext}
        onCaptureWindow={isNative ? model.captureWindow : undefined}
        onWindowDropContext={model.windowDropContext}
        onFileDropContext={model.fileDropContext}
        onReceived={model.received}
        onSubmit={model.submit}
        onRemoveAttachment={model.removeAttachment}
        onStop={model.stopRun}
        onRetry={model.retry}
        onSave={model.save}
        onCopy={model.copy}
        onDismiss={model.dismiss}
        onCloseError={model.closeError}
        onError={model.showError}
      />
    </div>
  );
}
