import { useEffect, useRef, useState } from 'react';
import { Button } from '../../components/Button';

interface Props {
  keyStored: boolean;
  /** One automatic keychain attempt on opening (not after the user locked the vault here). */
  autoUnlock: boolean;
  unlockFromKeychain: () => Promise<string | null>;
  unlockWithKey: (key: string) => Promise<string | null>;
  onReset: () => void;
}

export function VaultLocked({ keyStored, autoUnlock, unlockFromKeychain, unlockWithKey, onReset }: Props) {
  const [retrieving, setRetrieving] = useState(keyStored && autoUnlock);
  const [error, setError] = useState<string | null>(null);
  const [manual, setManual] = useState(!keyStored);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const tried = useRef(false);

  const fromKeychain = async () => {
    setBusy(true);
    const err = await unlockFromKeychain();
    setBusy(false);
    setRetrieving(false);
    if (err) {
      setError(err);
      setManual(true);
    }
  };

  useEffect(() => {
    if (!keyStored || !autoUnlock || tried.current) return;
    tried.current = true;
    void fromKeychain();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const submit = async () => {
    if (!typed.trim()) return;
    setBusy(true);
    const err = await unlockWithKey(typed);
    setBusy(false);
    if (err) setError(err);
  };

  if (retrieving) {
    return (
      <div className="vault-card" role="status">
        Retrieving vault key from system keychain…
      </div>
    );
  }

  return (
    <div className="vault-card" role="group" aria-label="Vault Locked">
      <h2>Vault Locked</h2>
      {keyStored && (
        <>
          <p>Your vault key is stored in your system keychain.</p>
          <div className="vault-actions">
            <Button variant="primary" onClick={fromKeychain} disabled={busy}>
              Open Vault
            </Button>
          </div>
        </>
      )}
      {error && (
        <p className="vault-error" role="alert">
          {error}
        </p>
      )}
      {manual && (
        <form
          className="vault-unlock"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          {!keyStored && <p>Enter your vault key to unlock Tolvek Vault.</p>}
          <label className="vault-field">
            <span>Vault Key</span>
            <input
              type="password"
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
              placeholder="Paste your vault key here"
              aria-label="Vault Key"
              autoFocus
              spellCheck={false}
            />
          </label>
          <div className="vault-actions">
            <Button type="submit" variant="primary" disabled={!typed.trim() || busy}>
              Unlock Vault
            </Button>
          </div>
        </form>
      )}
      <button type="button" className="vault-link" onClick={onReset}>
        Reset vault
      </button>
    </div>
  );
}
