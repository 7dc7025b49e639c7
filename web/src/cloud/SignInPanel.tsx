// Signing in with a one-time code sent by e-mail, signing out, and what the page shows while
// a stored sign-in is checked or could not be checked.
import { useState } from "react";
import { localized } from "../i18n/language";
import type { CloudSession } from "./cloudSession";
import { signInFailure } from "./authFailure";
import { CLOUD_TEXTS as T } from "./texts";

export type SignInPanelProps = {
  auth: CloudSession;
  online: boolean;
  showError: (failure: unknown) => void;
  showNotice: (text: string) => void;
};

export function SignInPanel({ auth, online, showError, showNotice }: SignInPanelProps) {
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const { status, session, issue } = auth.state;

  const act = async (action: () => Promise<void>, notice: string, after?: () => void) => {
    setBusy(true);
    try {
      await action();
      after?.();
      showNotice(notice);
    } catch (failure) {
      showError(signInFailure(failure));
    } finally {
      setBusy(false);
    }
  };

  if (status === "none") return <p className="cloud-note">{localized(T.needsConnection)}</p>;
  if (status === "restoring") return <p className="quiet-status">{localized(T.restoring)}</p>;
  if (status === "issue" && issue !== undefined) {
    return (
      <div className="cloud-panel" data-testid="cloud-restore-issue">
        <p>{localized(T.restoreIssue)}</p>
        <p className="cloud-error">{issue.message}</p>
        <button
          type="button"
          className="button-quiet"
          disabled={!online}
          onClick={() => auth.retry()}
        >
          {localized(issue.retryable ? T.checkAgain : T.signInAgain)}
        </button>
      </div>
    );
  }
  if (session !== null) {
    return (
      <div className="cloud-panel" data-testid="cloud-signed-in">
        <p>
          {localized(T.signedInAs)}
          <strong>{session.user.email ?? session.user.id}</strong>
        </p>
        <button
          type="button"
          className="button-quiet"
          disabled={busy}
          onClick={() =>
            void act(
              () => auth.signOut(),
              localized(T.signedOut),
              () => {
                setCodeSent(false);
                setCode("");
              },
            )
          }
        >
          {busy ? localized(T.busy) : localized(T.signOut)}
        </button>
      </div>
    );
  }
  const submit = () => {
    if (!codeSent) {
      void act(
        () => auth.sendCode(email),
        localized(T.codeSent),
        () => setCodeSent(true),
      );
    } else {
      void act(() => auth.verifyCode(email, code), localized(T.signedIn));
    }
  };
  const ready = codeSent ? code.trim() !== "" : email.trim() !== "";
  return (
    <form
      className="cloud-panel"
      data-testid="cloud-sign-in"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready && !busy) submit();
      }}
    >
      <label className="cloud-field">
        {localized(T.email)}
        <input
          type="email"
          name="email"
          value={email}
          autoComplete="email"
          onChange={(event) => setEmail(event.target.value)}
        />
      </label>
      {codeSent && (
        <>
          <p className="cloud-notice">{localized(T.codeSent)}</p>
          <label className="cloud-field">
            {localized(T.code)}
            <input
              type="text"
              name="code"
              inputMode="numeric"
              autoComplete="one-time-code"
              value={code}
              onChange={(event) => setCode(event.target.value)}
            />
          </label>
        </>
      )}
      <button type="submit" className="button-primary" disabled={!ready || busy}>
        {busy ? localized(T.busy) : localized(codeSent ? T.signIn : T.sendCode)}
      </button>
    </form>
  );
}
