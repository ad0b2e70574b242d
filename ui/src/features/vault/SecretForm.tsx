import { useState } from 'react';
import { Button } from '../../components/Button';
import type { SecretDraft } from './vaultActions';

interface Props {
  initial: SecretDraft;
  /** Label of the form region: "Add Secret" or "Edit Secret". */
  title: string;
  onSubmit: (draft: SecretDraft) => Promise<string | null>;
  onCancel: () => void;
}

/** The fields of a secret; the value is a password field and never leaves it except to the keychain. */
export function SecretForm({ initial, title, onSubmit, onCancel }: Props) {
  const [draft, setDraft] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set = (k: keyof SecretDraft) => (e: { target: { value: string } }) => setDraft((d) => ({ ...d, [k]: e.target.value }));

  return (
    <form
      className="vault-form"
      aria-label={title}
      onSubmit={async (e) => {
        e.preventDefault();
        setSaving(true);
        const err = await onSubmit(draft);
        setSaving(false);
        setError(err);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <label className="vault-field">
        <span>Key</span>
        <input value={draft.key} onChange={set('key')} placeholder="my-api-key" aria-label="Key" autoFocus spellCheck={false} />
      </label>
      <label className="vault-field">
        <span>Value</span>
        <input type="password" value={draft.value} onChange={set('value')} placeholder="Secret value" aria-label="Value" autoComplete="off" />
      </label>
      <label className="vault-field">
        <span>Allowed Domains</span>
        <input
          value={draft.allowedDomains}
          onChange={set('allowedDomains')}
          placeholder="Leave empty to allow any domain"
          aria-label="Allowed Domains"
          spellCheck={false}
        />
      </label>
      {error && (
        <p className="vault-error" role="alert">
          {error}
        </p>
      )}
      <div className="vault-actions">
        <Button type="button" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" variant="primary" disabled={saving}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
      </div>
    </form>
  );
}
