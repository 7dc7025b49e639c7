// The current conversation: the last 60 messages, answers rendered as documents with their
// citations, the run's thinking bubble or failure, then the ask field.
import { useMemo, useRef } from "react";
import { runActivity } from "../../bar/mascot/vocabulary";
import { useRoomPrefilteredAhead } from "../../bar/mascot/view/roomAhead";
import type { Citation } from "../../documents";
import { DocumentPreview } from "../../documents/preview/DocumentPreview";
import { relativeTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import type { ChatMessage } from "../../workspace/types";
import { AskField } from "../AskField";
import { Mascot } from "../Mascot";
import type { WorkspacePageModel } from "../pageModel";
import { openCitation, retryRun } from "../result/resultOps";
import { ChatDocumentCache } from "./chatDocument";
import { CitationButtons } from "./CitationButtons";
import { useStickyScroll } from "./stickyScroll";
import { CHAT_TEXTS as T } from "./texts";
import "./chat.css";

export const SHOWN_MESSAGES = 60;

function DocumentCard({ model, message }: { model: WorkspacePageModel; message: ChatMessage }) {
  const document = model.workspace.documents.find((entry) => entry.id === message.documentId);
  const running = model.ask.active;
  return (
    <div className="chat-card">
      <span className="chat-card__title">{document?.title ?? localized(T.document)}</span>
      <span className="chat-card__time">
        {document === undefined ? localized(T.gone) : relativeTime(document.updatedAt)}
      </span>
      {document !== undefined && (
        <button
          type="button"
          className="button-quiet"
          disabled={running}
          onClick={() => {
            if (model.ask.run?.documentId !== document.id) model.ask.clear();
            model.openResult(document.id);
          }}
        >
          {localized(T.open)}
        </button>
      )}
    </div>
  );
}

function Message({
  model,
  message,
  cache,
  onCitation,
}: {
  model: WorkspacePageModel;
  message: ChatMessage;
  cache: ChatDocumentCache;
  onCitation: (citation: Citation) => void;
}) {
  if (message.role === "user")
    return (
      <li className="chat-message chat-message--user">
        <p className="chat-message__text">{message.text}</p>
      </li>
    );
  // An answer that made a document shows the document's card; the text it streamed on the way
  // is in the document itself.
  if (message.documentId !== undefined)
    return (
      <li className="chat-message chat-message--assistant">
        <DocumentCard model={model} message={message} />
      </li>
    );
  // An answer an end cut off keeps what it had and says so, as a stopped one does.
  const cutOff = model.answerCutOff(message.id) && (
    <li className="chat-message chat-message--assistant chat-failure chat-cut-off">
      <p>{localized(T.cutOff)}</p>
    </li>
  );
  if (message.text.trim() === "") return cutOff || null;
  return (
    <>
      <li className="chat-message chat-message--assistant">
        <div className="chat-message__body">
          <DocumentPreview document={cache.get(message.id, message.text)} chat />
        </div>
        <CitationButtons citations={message.citations ?? []} onOpen={onCitation} />
      </li>
      {cutOff}
    </>
  );
}

export function ChatView({ model }: { model: WorkspacePageModel }) {
  const { workspace, page, ask } = model;
  const cache = useMemo(() => new ChatDocumentCache(), []);
  const end = useRef<HTMLDivElement>(null);
  // The thinking mascot below may be the page's first 3-D view.
  useRoomPrefilteredAhead();
  const messages = workspace.messages
    .filter((message) => message.conversationId === page.conversationId)
    .slice(-SHOWN_MESSAGES);
  cache.keep(new Set(messages.map((message) => message.id)));
  const run = ask.run?.mode === "chat" ? ask.run : undefined;
  const last = messages[messages.length - 1];
  const thinking = run?.status === "running" && (last === undefined || last.text === "");
  const failed = run !== undefined && (run.status === "failed" || run.status === "cancelled");
  useStickyScroll(
    end,
    `${page.view}:${page.conversationId}`,
    [messages.length, last?.text.length ?? 0, ask.run?.activityLabel, ask.run?.status].join(":"),
  );
  const onCitation = (citation: Citation) => void openCitation(model, citation);

  return (
    <section className="chat-view">
      <ol
        className="chat-view__messages"
        role="log"
        aria-live="polite"
        aria-label={localized(T.log)}
      >
        {messages.map((message) => (
          <Message
            key={message.id}
            model={model}
            message={message}
            cache={cache}
            onCitation={onCitation}
          />
        ))}
        {thinking && (
          <li className="chat-message chat-message--assistant chat-thinking">
            <Mascot
              state={page.avatar}
              size={34}
              interactive={false}
              activity={runActivity(run)}
              reducedMotion={workspace.settings.reducedMotion}
              energySaver={workspace.settings.energySaver}
            />
            <span>{run.activityLabel ?? localized(T.thinking)}</span>
          </li>
        )}
        {run?.status === "done" && run.incomplete === true && (
          <li className="chat-message chat-message--assistant chat-incomplete" role="status">
            <p>{localized(T.incomplete)}</p>
            <TryAgain model={model} />
          </li>
        )}
        {failed && (
          <li className="chat-message chat-message--assistant chat-failure" role="alert">
            <p>{run.error}</p>
            {run.needsSetup === true ? (
              <button
                type="button"
                className="button-quiet"
                onClick={() => model.openSettings("ai")}
              >
                {localized(T.setUp)}
              </button>
            ) : (
              <TryAgain model={model} />
            )}
          </li>
        )}
      </ol>
      <div className="chat-view__ask">
        {ask.active && (
          <button
            type="button"
            className="button-quiet chat-view__stop"
            onClick={() => ask.cancel()}
          >
            {localized(T.stop)}
          </button>
        )}
        <AskField model={model} />
        {/* Such as that a question sent while files are read goes out once they are. */}
        {page.hint !== "" && (
          <p role="status" className="hint">
            {page.hint}
          </p>
        )}
      </div>
      {/* After the sticky ask field, so the newest message ends up above it, not under it. */}
      <div ref={end} className="chat-view__end" />
    </section>
  );
}

/** Asks the run in view again. */
function TryAgain({ model }: { model: WorkspacePageModel }) {
  return (
    <button
      type="button"
      className="button-quiet"
      onClick={() => void retryRun(model).catch((failure: unknown) => model.showError(failure))}
    >
      {localized(T.tryAgain)}
    </button>
  );
}
