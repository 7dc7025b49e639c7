// The cloud part of the settings: connection, sign-in, cloud documents and the account.
import { lazy, Suspense } from "react";
import { AccountPanel } from "../../cloud/AccountPanel";
import { ConnectionPanel } from "../../cloud/ConnectionPanel";
import { RetentionPanel } from "../../cloud/RetentionPanel";
import { SignInPanel } from "../../cloud/SignInPanel";
import { CLOUD_TEXTS as T } from "../../cloud/texts";
import { localized } from "../../i18n/language";
import type { WorkspacePageModel } from "../pageModel";
import { Switch } from "./controls";
import "../../cloud/cloud.css";

const DocumentsPanel = lazy(() => import("../../cloud/DocumentsPanel"));

export function CloudSettingsSection({
  model,
  showAccount = true,
}: {
  model: WorkspacePageModel;
  /** The account panels appear once an address is set or a session exists. */
  showAccount?: boolean;
}) {
  const { cloud, workspace, page } = model;
  const { settings } = workspace;
  const access = cloud.access();
  const current = workspace.documents.find((document) => document.id === workspace.activeDoc);
  const accessKey =
    access === undefined ? "" : `${access.settings.apiUrl} ${access.userId} ${access.token}`;
  const showDocuments =
    access !== undefined && settings.cloudSync && cloud.capabilities.auth && settings.apiUrl !== "";
  return (
    <>
      <details className="settings-section" data-testid="cloud-section-connection">
        <summary>{localized(T.connection)}</summary>
        <ConnectionPanel
          key={`${settings.apiUrl} ${settings.supabaseUrl} ${settings.supabaseAnonKey}`}
          settings={settings}
          onSave={(connection) => cloud.saveConnection(connection)}
        />
      </details>
      {showAccount && (
        <details className="settings-section" data-testid="cloud-section-account" open>
          <summary>{localized(T.account)}</summary>
          <SignInPanel
            auth={cloud.auth}
            online={page.online}
            showError={(failure) => model.showError(failure)}
            showNotice={(text) => model.showNotice(text)}
          />
          {access !== undefined && (
            <>
              <Switch
                label={localized(T.cloudSync)}
                detail={localized(T.cloudSyncDetail)}
                checked={settings.cloudSync}
                onChange={(cloudSync) => model.updateSettings({ cloudSync })}
              />
              <AccountPanel
                key={accessKey}
                access={access}
                onDeleted={() => cloud.dropBindings()}
              />
              <RetentionPanel key={accessKey} access={access} />
            </>
          )}
        </details>
      )}
      {showAccount && showDocuments && (
        <details className="settings-section" data-testid="cloud-section-documents">
          <summary>{localized(T.documents)}</summary>
          <Suspense fallback={<p className="quiet-status">{localized(T.processing)}</p>}>
            <DocumentsPanel
              key={accessKey}
              access={access}
              current={current}
              binding={current === undefined ? undefined : cloud.binding(current.id)}
              onSaved={(id, binding) => cloud.setBinding(id, binding)}
              onOpen={(document, binding) => {
                cloud.openCopy(document, binding);
              }}
            />
          </Suspense>
        </details>
      )}
    </>
  );
}
