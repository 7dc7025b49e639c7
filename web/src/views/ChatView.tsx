// The current conversation: questions and answers in order, the newest at the bottom, with
// the run's progress steps while it works.
import { localized } from "../i18n/language";
import type { WorkspacePageModel } from "./pageModel";

const SHOWN_MESSAGES = 60;

export function ChatView({ model }: { model: WorkspacePageModel }) {
  const { workspace, page, ask } = model;
  const messages = workspace.messages
    .filter((message) => message.conversationId === page.conversationId)
    .slice(-SHOWN_MESSAGES);
  const run = ask.run;
  return (
    <section className="chat-view" aria-live="polite">
      <ol className="chat-view__messages">
        {messages.map((message) => (
          <li key={message.id} className={`chat-message chat-message--${message.role}`}>
            <p className="chat-message__text">{message.text}</p>
            {message.status !== undefined && (
              <small className="chat-message__status">{message.status}</small>
            )}
          </li>
        ))}
      </ol>
      {run !== undefined && (
        <ol className="run-steps" aria-label={localized({ de: "Fortschritt", en: "Progress" })}>
          {run.steps.map((step) => (
            <li key={step.id} data-state={step.state}>
              {step.label}
            </li>
          ))}
        </ol>
      )}
      {run?.status === "failed" || run?.status === "cancelled" ? (
        <p role="alert" className="run-error">
          {run.error}
        </p>
      ) : null}
    </section>
  );
}
