import './vault.css';
import { useEffect, useMemo, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { notify } from '../../components/toast';
import { offerDownload } from '../../bridge/saveFile';
import { useStore } from 'react-redux';
import { toggleVaultSecret, useAppDispatch, useAppSelector } from '../../store';
import { VaultSetup } from './VaultSetup';
import { VaultLocked } from './VaultLocked';
import { VaultSecrets } from './VaultSecrets';
import { ImportPanel } from './ImportPanel';
import { backupFileName, generateVaultKey } from './vaultCrypto';
import { getVaultSecret, migrateOnce, saveSecretKeysList } from './vaultStore';
import {
  addSecret,
  buildBackup,
  exportNotice,
  importBackup,
  importNotice,
  KEY_NOT_STORED_WARNING,
  lockTheVault,
  openNewVault,
  removeSecret,
  resetTheVault,
  saveSecret,
  unlockFromKeychain,
  unlockWithKey,
  type VaultStoreLike,
} from './vaultActions';

// Set when the user locks the vault here: the next opening does not unlock it by itself.
let lockedByUser = false;

type Confirm = null | 'locked' | 'unlocked';

/** The vault screen, a special tab of the main area. */
export default function VaultPage({ onClose: _onClose }: { onClose: () => void }) {
  const hasVault = useAppSelector((s) => s.vault.hasVault);
  const isUnlocked = useAppSelector((s) => s.vault.isUnlocked);
  const keyStored = useAppSelector((s) => s.vault.vaultKeyStored);
  const secrets = useAppSelector((s) => s.vault.secrets);
  const dispatch = useAppDispatch();
  const store = useStore() as unknown as VaultStoreLike;
  const [newKey, setNewKey] = useState(generateVaultKey);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [importing, setImporting] = useState(false);
  const [migrated, setMigrated] = useState(false);

  useEffect(() => {
    let live = true;
    void migrateOnce().finally(() => live && setMigrated(true));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (hasVault) saveSecretKeysList(secrets);
  }, [hasVault, secrets]);

  const screen = !hasVault ? 'setup' : isUnlocked ? 'unlocked' : 'locked';
  // Anything opened in one screen state is dropped when it changes.
  useEffect(() => {
    setConfirm(null);
    setImporting(false);
  }, [screen]);

  const actions = useMemo(
    () => ({
      open: async (storeKey: boolean) => {
        const stored = await openNewVault(store, newKey, storeKey);
        if (storeKey && !stored) notify.error(KEY_NOT_STORED_WARNING);
        lockedByUser = false;
      },
      fromKeychain: async () => {
        const err = await unlockFromKeychain(store);
        if (!err) lockedByUser = false;
        return err;
      },
      withKey: async (key: string) => {
        const err = await unlockWithKey(store, key);
        if (!err) lockedByUser = false;
        return err;
      },
      lock: () => {
        lockedByUser = true;
        lockTheVault(store);
      },
      reset: async () => {
        setConfirm(null);
        await resetTheVault(store);
        setNewKey(generateVaultKey());
      },
      export: async () => {
        try {
          const { text, unreadable } = await buildBackup(store);
          offerDownload({ content: text, defaultPath: backupFileName(), mimeType: 'application/json' });
          if (unreadable === 0) notify.success(exportNotice(0));
          else notify.error(exportNotice(unreadable));
        } catch (err) {
          const message = err instanceof Error ? err.message : '';
          notify.error(message === 'Could not retrieve vault key from keychain' ? message : 'Export failed');
        }
      },
      import: async (text: string, key: string) => {
        const counts = await importBackup(store, text, key);
        notify.success(importNotice(counts));
      },
    }),
    [store, newKey],
  );

  return (
    <section className="vault-page" role="region" aria-label="Local Vault">
      <header className="vault-header">
        <h1>Local Vault</h1>
        <span className={`vault-mark ${isUnlocked ? 'vault-mark-open' : ''}`}>{isUnlocked ? 'Unlocked' : 'Locked'}</span>
      </header>
      <div className="vault-body">
        {screen === 'setup' && <VaultSetup key={newKey} vaultKey={newKey} onOpen={actions.open} />}
        {screen === 'locked' && migrated && (
          <VaultLocked
            keyStored={keyStored}
            autoUnlock={!lockedByUser}
            unlockFromKeychain={actions.fromKeychain}
            unlockWithKey={actions.withKey}
            onReset={() => setConfirm('locked')}
          />
        )}
        {screen === 'unlocked' && (
          <VaultSecrets
            secrets={secrets}
            readValue={getVaultSecret}
            onToggle={(id) => dispatch(toggleVaultSecret(id))}
            onAdd={(d) => addSecret(store, d)}
            onSave={(id, d) => saveSecret(store, id, d)}
            onDelete={(s) => removeSecret(store, s)}
            onExport={() => void actions.export()}
            onImport={() => setImporting(true)}
            onLock={actions.lock}
            onReset={() => setConfirm('unlocked')}
          />
        )}
      </div>
      {importing && <ImportPanel onImport={actions.import} onClose={() => setImporting(false)} />}
      <ConfirmDialog
        open={confirm === 'locked'}
        title="Reset vault"
        message="This permanently deletes all vault secrets and your vault key. This cannot be undone."
        confirmLabel="Reset Vault"
        onConfirm={() => void actions.reset()}
        onClose={() => setConfirm(null)}
      />
      <ConfirmDialog
        open={confirm === 'unlocked'}
        title="Reset vault"
        message="Delete all secrets and reset?"
        confirmLabel="Reset"
        onConfirm={() => void actions.reset()}
        onClose={() => setConfirm(null)}
      />
    </section>
  );
}
