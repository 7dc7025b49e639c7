// The cited passage in its source: the PDF page beside its text, or the source's text.
import { useMemo, useRef } from "react";
import { PdfViewer } from "../../documents/preview/LazyPdfViewer";
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { plainName } from "../../i18n/shownName";
import type { WorkspacePageModel } from "../pageModel";
import { useModalDialog } from "../Toast";
import { previewSource } from "./resultOps";
import { RESULT_TEXTS as T } from "./texts";

export function SourcePreviewDialog({ model }: { model: WorkspacePageModel }) {
  const preview = model.page.sourcePreview;
  const source = previewSource(model.workspace, preview);
  const dialog = useRef<HTMLDialogElement>(null);
  const pdf = source?.pdf;
  const bytes = useMemo(() => (pdf === undefined ? undefined : Uint8Array.from(pdf)), [pdf]);
  useModalDialog(dialog, source);

  if (preview === undefined || source === undefined) return null;
  const close = () => model.setSourcePreview(undefined);
  const { context } = source;
  return (
    <dialog
      ref={dialog}
      className="source-preview"
      aria-labelledby="source-preview-title"
      aria-describedby="source-preview-description"
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        // The page's own Escape handling must not step back a view as well.
        event.preventDefault();
        event.stopPropagation();
        close();
      }}
    >
      <header className="source-preview__head">
        <div>
          <h2 id="source-preview-title">
            {plainName(context.name) === "" ? (
              localized(T.source)
            ) : (
              <bdi>{plainName(context.name)}</bdi>
            )}
          </h2>
          <p id="source-preview-description" className="source-preview__scope">
            {context.scope} · {formatTime(context.capturedAt)}
          </p>
        </div>
        <button type="button" className="button-quiet" onClick={close}>
          {localized(T.close)}
        </button>
      </header>
      {bytes !== undefined ? (
        <PdfViewer
          bytes={bytes}
          page={preview.page ?? 1}
          {...(context.pages === undefined ? {} : { pageTexts: context.pages })}
          {...(preview.quote === undefined ? {} : { quote: preview.quote })}
          onPageChange={(page) => model.setSourcePreview({ ...preview, page })}
        />
      ) : (
        <pre className="source-preview__text">{context.text}</pre>
      )}
    </dialog>
  );
}
