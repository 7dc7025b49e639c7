// The ask field shared by the home and chat views: the selected sources as chips, the text
// field, adding a file, the AI pill and the send button; below them the stored sources that are
// not attached (a finished result leaves its sources so), which still count toward the limits.
import { localized } from "../i18n/language";
import { plainName } from "../i18n/shownName";
import { isNative } from "../native";
import { selectAiProvider } from "../assistant/agent/providers";
import { PROMPT_LIMIT } from "../assistant/planning/cloudBrief";
import { INTAKE_TEXTS } from "../sources/messages";
import type { StoredSource } from "../workspace/types";
import { detachedSources } from "../workspace/limits";
import type { WorkspacePageModel } from "./pageModel";
import { KEEP_CLEAR, RATHER_CLEAR } from "./Toast";
import { PAGE_TEXTS as T } from "./texts";

const ACCEPTED_FILES = ".pdf,.docx,.md,.txt,.csv,.xlsx,.png,.jpg,.jpeg,.webp";

export function AskField({ model }: { model: WorkspacePageModel }) {
  const { page, workspace, intake, ask } = model;
  const selected = workspace.sources.filter((source) => source.context.selected);
  const detached = detachedSources(workspace.sources);
  const reading = intake.pending > 0;
  const selection = selectAiProvider(workspace.settings, page.ai);
  const rows = page.view === "chat" ? 1 : selected.length > 0 ? 2 : 3;
  const placeholder =
    page.view === "chat"
      ? T.placeholderChat
      : selected.length > 0
        ? T.placeholderSources
        : T.placeholderEmpty;
  const blank = page.askText.trim() === "";
  const submit = () => void model.submit();

  const addFile = () => {
    if (isNative) {
      void intake
        .readNativeFiles("pick_files")
        .catch((failure: unknown) => model.showError(failure));
      return;
    }
    document.getElementById("tavro-file-input")?.click();
  };

  return (
    <div className="ask-field" data-busy={reading ? "" : undefined} {...RATHER_CLEAR}>
      {(selected.length > 0 || reading) && (
        <ul className="ask-field__chips" aria-label={localized(T.filesForTavro)} {...KEEP_CLEAR}>
          {selected.map((source) => (
            <li key={source.context.id} className="source-chip" title={source.context.scope}>
              <span
                className="source-chip__kind"
                data-kind={source.context.kind}
                aria-hidden="true"
              />
              <bdi className="source-chip__name">{plainName(source.context.name)}</bdi>
              <RemoveButton model={model} source={source} />
            </li>
          ))}
          {reading && (
            <li className="source-chip source-chip--reading">{localized(INTAKE_TEXTS.reading)}</li>
          )}
        </ul>
      )}
      <textarea
        ref={(element) => model.registerAskField(element)}
        className="ask-field__text"
        aria-label={localized(T.askLabel)}
        placeholder={localized(placeholder)}
        maxLength={PROMPT_LIMIT}
        rows={rows}
        value={page.askText}
        onChange={(event) => model.setAskText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
            event.preventDefault();
            // While files are still read the question is taken and goes out once they are
            // (the hint says so); the button stays off until then.
            if (!ask.active && !ask.waiting && !(blank && selected.length === 0)) submit();
          }
        }}
      />
      <div className="ask-field__actions">
        <button type="button" className="button-quiet" onClick={addFile}>
          {localized(INTAKE_TEXTS.addFile)}
        </button>
        {!isNative && (
          <input
            id="tavro-file-input"
            type="file"
            multiple
            hidden
            accept={ACCEPTED_FILES}
            onChange={(event) => {
              const files = Array.from(event.target.files ?? []);
              event.target.value = "";
              void intake.addFiles(files);
            }}
          />
        )}
        {selection !== undefined && (
          <button
            type="button"
            className="ai-pill"
            title={localized(T.changeAi)}
            onClick={() => model.openSettings(selection.provider === "tavro" ? undefined : "ai")}
          >
            {selection.provider === "tavro"
              ? localized(T.builtInPill)
              : `${selection.label} · ${selection.model}`}
          </button>
        )}
        <button
          type="button"
          className="button-primary"
          disabled={reading || ask.active || (blank && selected.length === 0)}
          onClick={submit}
        >
          {localized(T.go)}
        </button>
      </div>
      {detached.length > 0 && (
        <div className="ask-field__detached">
          <span className="ask-field__detached-label" id="ask-field-detached">
            {localized(T.notAttached)}
          </span>
          <ul className="ask-field__chips" aria-labelledby="ask-field-detached" {...KEEP_CLEAR}>
            {detached.map((source) => (
              <li
                key={source.context.id}
                className="source-chip source-chip--detached"
                title={source.context.scope}
              >
                <button
                  type="button"
                  className="source-chip__attach"
                  aria-label={`${localized(T.attachStart)}${plainName(source.context.name)}${localized(T.attachEnd)}`}
                  onClick={() => model.attachSource(source.context.id)}
                >
                  <span
                    className="source-chip__kind"
                    data-kind={source.context.kind}
                    aria-hidden="true"
                  />
                  <bdi className="source-chip__stored-name">{plainName(source.context.name)}</bdi>
                </button>
                <RemoveButton model={model} source={source} />
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function RemoveButton({ model, source }: { model: WorkspacePageModel; source: StoredSource }) {
  return (
    <button
      type="button"
      className="source-chip__remove"
      aria-label={`${localized(T.removeStart)}${plainName(source.context.name)}${localized(T.removeEnd)}`}
      onClick={() => model.removeSource(source.context.id)}
    >
      ×
    </button>
  );
}
