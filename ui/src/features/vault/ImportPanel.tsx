import { useRef, useState } from 'react';
import { Button } from '../../components/Button';
import { Dialog } from '../../components/Dialog';

interface Props {
  onImport: (text: string, key: string) => Promise<void>;
  onClose: () => void;
}

/** "Import vault backup": a .json file and the key it was exported with. */
export function ImportPanel({ onImport, onClose }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [key, setKey] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const run = async () => {
    if (!file || !key.trim()) return;
    setBusy(true);
    setError(null);
    try {
      await onImport(await file.text(), key);
      onClose();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Import failed');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open onClose={onClose} ariaLabel="Import vault backup" title="Import vault backup" closeLabel="Close dialog" width={440}>
      <form
        className="vault-import"
        onSubmit={(e) => {
          e.preventDefault();
          void run();
        }}
      >
        <div className="vault-file-row">
          <Button type="button" size="sm" onClick={() => input.current?.click()}>
            Choose file…
          </Button>
          <span className="vault-file-name">{file ? file.name : 'No file selected'}</span>
          <input
            ref={input}
            type="file"
            accept=".json,application/json"
            aria-label="Backup file"
            className="vault-file-input"
            onChange={(e) => setFile(e.target.files?.[0] ?? null)}
          />
        </div>
        <label className="vault-field">
          <span>Vault key used when exporting</span>
          <input
            type="password"
            value={key}
            onChange={(e) => setKey(e.target.value)}
            placeholder="Paste the vault key"
            aria-label="Vault key used when exporting"
            spellCheck={false}
          />
        </label>
        {error && (
          <p className="vault-error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-actions">
          <Button type="button" variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" disabled={!file || !key.trim() || busy}>
            Import
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
