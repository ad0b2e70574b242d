import { useEffect, useState } from 'react';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';
import { offerDownload } from '../../bridge/saveFile';
import { VAULT_KEY_FILE_NAME } from './vaultCrypto';

interface Props {
  vaultKey: string;
  onOpen: (storeInKeychain: boolean) => Promise<void>;
}

/** First run: the new key, ways to keep it, and "Open Vault". */
export function VaultSetup({ vaultKey, onOpen }: Props) {
  const [copied, setCopied] = useState(false);
  const [storeInKeychain, setStoreInKeychain] = useState(true);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(vaultKey);
      setCopied(true);
    } catch {
      notify.error('Failed to copy to clipboard');
    }
  };

  const download = () => {
    try {
      offerDownload({ content: vaultKey, defaultPath: VAULT_KEY_FILE_NAME, mimeType: 'text/plain' });
    } catch (err) {
      notify.error(err instanceof Error ? err.message : String(err));
    }
  };

  const open = async () => {
    setBusy(true);
    try {
      await onOpen(storeInKeychain);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="vault-card" role="group" aria-label="Tolvek Vault">
      <h2>Tolvek Vault</h2>
      <p>Your vault key protects access to your secrets. Save it to a secure location before continuing — you'll need it to unlock your vault.</p>
      <div className="vault-key-row">
        <input className="vault-key" readOnly value={vaultKey} aria-label="Vault key" spellCheck={false} />
        <Button size="sm" onClick={copy}>
          {copied ? 'Copied' : 'Copy'}
        </Button>
        <Button size="sm" onClick={download}>
          Download
        </Button>
      </div>
      <label className="vault-check">
        <input type="checkbox" checked={storeInKeychain} onChange={(e) => setStoreInKeychain(e.target.checked)} />
        Save this key to native password manager
      </label>
      <p className="vault-warning" role="note">
        Store your vault key in a safe place. If you lose it and it isn't in your system keychain, you'll need to reset your vault — which permanently deletes all secrets.
      </p>
      <div className="vault-actions">
        <Button variant="primary" onClick={open} disabled={busy}>
          Open Vault
        </Button>
      </div>
    </div>
  );
}
