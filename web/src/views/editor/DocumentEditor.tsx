// The rich-text editor of a result document. Its content comes from the document and goes
// back to it after every change; an edit the document format cannot hold is reported and kept
// out of the workspace until it is mended.
import { useEffect, useLayoutEffect, useRef } from "react";
import { EditorContent, useEditor, useEditorState, type Editor } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import HorizontalRule from "@tiptap/extension-horizontal-rule";
import Link from "@tiptap/extension-link";
import { TableKit } from "@tiptap/extension-table";
import { documentToEditorJson, type TavroDocument } from "../../documents";
import { localized } from "../../i18n/language";
import { openExternal } from "../../native";
import { convertEdit, isAllowedLink } from "./editorRules";
import { EDITOR_TEXTS as T } from "./texts";
import "./editor.css";

export type DocumentEditorProps = {
  document: TavroDocument;
  onChange: (document: TavroDocument) => void;
  onError: (error: Error) => void;
  onValidityChange: (valid: boolean) => void;
};

const PageBreakRule = HorizontalRule.extend({
  addAttributes() {
    return {
      pageBreak: {
        default: false,
        parseHTML: (element: HTMLElement) => element.getAttribute("data-page-break") === "true",
        renderHTML: (attributes: { pageBreak?: boolean }) =>
          attributes.pageBreak === true
            ? { "data-page-break": "true", title: localized(T.pageBreak) }
            : {},
      },
    };
  },
});

// Every link carries the hint on how to open it; a title of its own is not kept.
const HintedLink = Link.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      title: {
        default: null,
        parseHTML: () => null,
        renderHTML: () => ({ title: localized(T.linkHint) }),
      },
    };
  },
});

export function editorExtensions() {
  return [
    StarterKit.configure({
      underline: false,
      strike: false,
      horizontalRule: false,
      link: false,
    }),
    HintedLink.configure({
      openOnClick: false,
      autolink: false,
      linkOnPaste: false,
      enableClickSelection: false,
      isAllowedUri: (address) => isAllowedLink(address),
      shouldAutoLink: () => false,
      HTMLAttributes: { target: null, rel: "noopener noreferrer nofollow" },
    }),
    PageBreakRule,
    TableKit.configure({ table: { resizable: false } }),
  ];
}

function linkAt(event: MouseEvent): string | undefined {
  const target = event.target instanceof Element ? event.target.closest("a[href]") : null;
  return target?.getAttribute("href") ?? undefined;
}

function Toolbar({ editor }: { editor: Editor }) {
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      heading1: current.isActive("heading", { level: 1 }),
      heading2: current.isActive("heading", { level: 2 }),
      bulletList: current.isActive("bulletList"),
      orderedList: current.isActive("orderedList"),
      undo: current.can().undo(),
      redo: current.can().redo(),
    }),
  });
  const chain = () => editor.chain().focus();
  const buttons: {
    key: keyof typeof state | "table";
    label: string;
    run: () => void;
    toggle: boolean;
  }[] = [
    { key: "bold", label: localized(T.bold), run: () => chain().toggleBold().run(), toggle: true },
    {
      key: "italic",
      label: localized(T.italic),
      run: () => chain().toggleItalic().run(),
      toggle: true,
    },
    {
      key: "heading1",
      label: localized(T.heading1),
      run: () => chain().toggleHeading({ level: 1 }).run(),
      toggle: true,
    },
    {
      key: "heading2",
      label: localized(T.heading2),
      run: () => chain().toggleHeading({ level: 2 }).run(),
      toggle: true,
    },
    {
      key: "bulletList",
      label: localized(T.bulletList),
      run: () => chain().toggleBulletList().run(),
      toggle: true,
    },
    {
      key: "orderedList",
      label: localized(T.orderedList),
      run: () => chain().toggleOrderedList().run(),
      toggle: true,
    },
    {
      key: "table",
      label: localized(T.table),
      run: () => chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run(),
      toggle: false,
    },
    { key: "undo", label: localized(T.undo), run: () => chain().undo().run(), toggle: false },
    { key: "redo", label: localized(T.redo), run: () => chain().redo().run(), toggle: false },
  ];
  const icons: Record<string, string> = {
    bold: "B",
    italic: "I",
    heading1: "H1",
    heading2: "H2",
    bulletList: "•",
    orderedList: "1.",
    table: "▦",
    undo: "↶",
    redo: "↷",
  };
  return (
    <div className="editor-toolbar" role="toolbar" aria-label={localized(T.toolbar)}>
      {buttons.map((button) => {
        const value = button.key === "table" ? undefined : state[button.key];
        return (
          <button
            key={button.key}
            type="button"
            className={`editor-toolbar__button editor-toolbar__button--${button.key}`}
            title={button.label}
            aria-label={button.label}
            {...(button.toggle ? { "aria-pressed": value === true } : {})}
            disabled={(button.key === "undo" || button.key === "redo") && value === false}
            onMouseDown={(event) => event.preventDefault()}
            onClick={button.run}
          >
            {icons[button.key]}
          </button>
        );
      })}
    </div>
  );
}

export default function DocumentEditor({
  document,
  onChange,
  onError,
  onValidityChange,
}: DocumentEditorProps) {
  const latest = useRef({ document, onChange, onError, onValidityChange });
  useLayoutEffect(() => {
    latest.current = { document, onChange, onError, onValidityChange };
  });
  // What the editor made itself, so that its own change coming back is not taken as new.
  const produced = useRef({ id: document.id, blocks: JSON.stringify(document.blocks) });

  const editor = useEditor({
    extensions: editorExtensions(),
    content: documentToEditorJson(document),
    editorProps: {
      attributes: {
        "aria-label": localized(T.area),
        "aria-multiline": "true",
        role: "textbox",
        class: "editor-area doc-preview",
      },
      handleDOMEvents: {
        click: (_view, event) => {
          const href = linkAt(event);
          if (href === undefined) return false;
          event.preventDefault();
          if ((event.ctrlKey || event.metaKey) && isAllowedLink(href))
            openExternal(href).catch((failure: unknown) =>
              latest.current.onError(
                failure instanceof Error ? failure : new Error(String(failure)),
              ),
            );
          return true;
        },
      },
    },
    onCreate: () => latest.current.onValidityChange(true),
    onUpdate: ({ editor: current }) => {
      const { document: base } = latest.current;
      const outcome = convertEdit(base, current.getJSON());
      if (!outcome.ok) {
        latest.current.onValidityChange(false);
        latest.current.onError(new Error(outcome.message));
        return;
      }
      produced.current = {
        id: outcome.document.id,
        blocks: JSON.stringify(outcome.document.blocks),
      };
      latest.current.onChange(outcome.document);
      latest.current.onValidityChange(true);
    },
  });

  // A document from outside replaces the content without counting as an edit.
  useEffect(() => {
    if (editor === null) return;
    const blocks = JSON.stringify(document.blocks);
    if (document.id === produced.current.id && blocks === produced.current.blocks) return;
    produced.current = { id: document.id, blocks };
    editor.commands.setContent(documentToEditorJson(document), { emitUpdate: false });
    latest.current.onValidityChange(true);
  }, [editor, document]);

  if (editor === null) return <p role="status">{localized(T.opening)}</p>;
  return (
    <div className="document-editor">
      <Toolbar editor={editor} />
      <EditorContent editor={editor} />
    </div>
  );
}
