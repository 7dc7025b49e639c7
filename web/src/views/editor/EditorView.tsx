// The editor view: the result's title field and the rich-text editor, loaded on first use.
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import type { TavroDocument } from "../../documents";
import { localized } from "../../i18n/language";
import type { WorkspacePageModel } from "../pageModel";
import { shownDocument } from "../result/shownDocument";
import { useCommitBeforeFlush } from "../useCommitBeforeFlush";
import { retitled, TITLE_LIMIT } from "./editorRules";
import { EDITOR_TEXTS as T } from "./texts";

const DocumentEditor = lazy(() => import("./DocumentEditor"));

function replaceDocument(model: WorkspacePageModel, document: TavroDocument): void {
  model.session.update((state) => ({
    ...state,
    documents: state.documents.map((entry) => (entry.id === document.id ? document : entry)),
  }));
}

function TitleField({ model, document }: { model: WorkspacePageModel; document: TavroDocument }) {
  const [text, setText] = useState(document.title);
  const shown = useRef({ id: document.id, title: document.title });
  // Another document, or a new title while the field still shows the old one, is taken over.
  useEffect(() => {
    const before = shown.current;
    if (before.id !== document.id || (before.title !== document.title && text === before.title))
      setText(document.title);
    shown.current = { id: document.id, title: document.title };
  }, [document.id, document.title, text]);
  // Leaving the field, or the program ending while it is focused, makes its text the title.
  const commit = () => {
    const current = model.workspace.documents.find((entry) => entry.id === document.id);
    if (current === undefined) return;
    const changed = retitled(current, text);
    if (changed === undefined) {
      if (text !== current.title) setText(current.title);
      return;
    }
    setText(changed.title);
    replaceDocument(model, changed);
  };
  useCommitBeforeFlush(model.session, commit);
  return (
    <div className="editor-title">
      <label htmlFor="editor-title-field">{localized(T.title)}</label>
      <input
        id="editor-title-field"
        className="editor-title__field"
        value={text}
        maxLength={TITLE_LIMIT}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
      />
    </div>
  );
}

export function EditorView({ model }: { model: WorkspacePageModel }) {
  const document = shownDocument(model);
  // Leaving the editor drops an edit it could not take; saving must not stay held back.
  useEffect(() => () => model.setEditorValid(true), [model]);
  if (document === undefined) return null;
  return (
    <section className="editor-view">
      <TitleField model={model} document={document} />
      <Suspense fallback={<p role="status">{localized(T.loading)}</p>}>
        <DocumentEditor
          document={document}
          onChange={(next) => replaceDocument(model, next)}
          onError={(error) => model.showError(error)}
          onValidityChange={(valid) => model.setEditorValid(valid)}
        />
      </Suspense>
    </section>
  );
}
