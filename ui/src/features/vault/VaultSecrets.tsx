import { useDeferredValue, useMemo, useState } from 'react';
import { Eye, EyeOff, Trash2 } from 'lucide-react';
import { Button, IconButton } from '../../components/Button';
import { VirtualList } from '../../components/VirtualList';
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';
import { SecretForm } from './SecretForm';
import type { SecretDraft } from './vaultActions';
import { countText, filterSecrets, MASK, relativeTime } from './vaultView';

interface Props {
  secrets: VaultSecretRecord[];
  readValue: (name: string) => Promise<string | null>;
  onToggle: (id: string) => void;
  onAdd: (draft: SecretDraft) => Promise<string | null>;
  onSave: (id: string, draft: SecretDraft) => Promise<string | null>;
  onDelete: (secret: VaultSecretRecord) => Promise<void>;
  onExport: () => void;
  onImport: () => void;
  onLock: () => void;
  onReset: () => void;
}

type Editing = { mode: 'add' } | { mode: 'edit'; id: string; initial: SecretDraft } | null;

const ROW_HEIGHT = 36;

/** The unlocked vault: toolbar, hint, the table of secrets and its add/edit form. */
export function VaultSecrets(p: Props) {
  const [filter, setFilter] = useState('');
  const [revealed, setRevealed] = useState<Record<string, string>>({});
  const [shown, setShown] = useState<Record<string, boolean>>({});
  const [editing, setEditing] = useState<Editing>(null);
  // The field paints at once; the table follows in a render React may interrupt.
  const deferredFilter = useDeferredValue(filter);
  const visible = useMemo(() => filterSecrets(p.secrets, deferredFilter), [p.secrets, deferredFilter]);
  const now = Date.now();

  const toggleShow = async (s: VaultSecretRecord) => {
    if (shown[s.id]) {
      setShown((m) => ({ ...m, [s.id]: false }));
      return;
    }
    if (!(s.id in revealed)) {
      const value = (await p.readValue(s.key)) ?? '';
      setRevealed((m) => ({ ...m, [s.id]: value }));
    }
    setShown((m) => ({ ...m, [s.id]: true }));
  };

  const forget = (id: string) => {
    setRevealed(({ [id]: _gone, ...rest }) => rest);
    setShown(({ [id]: _gone, ...rest }) => rest);
  };

  const startEdit = async (s: VaultSecretRecord) => {
    const value = (await p.readValue(s.key)) ?? '';
    setEditing({ mode: 'edit', id: s.id, initial: { key: s.key, value, allowedDomains: s.allowedDomains ?? '' } });
  };

  const row = (i: number) => {
    const s = visible[i];
    const isShown = shown[s.id];
    return (
      <div role="row" className={['vault-row', !s.enabled && 'vault-row-off'].filter(Boolean).join(' ')} onClick={() => void startEdit(s)}>
        <span role="cell" className="vault-cell-key">
          <input
            type="checkbox"
            checked={s.enabled}
            aria-label={`Enabled: ${s.key}`}
            onClick={(e) => e.stopPropagation()}
            onChange={() => p.onToggle(s.id)}
          />
          <button type="button" className="vault-name" onClick={(e) => { e.stopPropagation(); void startEdit(s); }}>
            {s.key}
          </button>
        </span>
        <span role="cell" className="vault-cell-value">
          <span className="vault-value">{isShown ? revealed[s.id] : MASK}</span>
          <IconButton
            size="sm"
            label={isShown ? 'Hide value' : 'Show value'}
            icon={isShown ? <EyeOff size={14} /> : <Eye size={14} />}
            onClick={(e) => {
              e.stopPropagation();
              void toggleShow(s);
            }}
          />
        </span>
        <span role="cell" className="vault-cell-domains">{s.allowedDomains?.trim() ? s.allowedDomains : 'Any domain'}</span>
        <span role="cell" className="vault-cell-time">{relativeTime(s.updatedAt ?? s.createdAt, now)}</span>
        <span role="cell" className="vault-cell-actions">
          <IconButton
            size="sm"
            label="Delete secret"
            icon={<Trash2 size={14} />}
            onClick={(e) => {
              e.stopPropagation();
              forget(s.id);
              if (editing?.mode === 'edit' && editing.id === s.id) setEditing(null);
              void p.onDelete(s);
            }}
          />
        </span>
      </div>
    );
  };

  return (
    <div className="vault-unlocked">
      <div className="vault-toolbar">
        <input
          className="vault-filter"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          placeholder="Filter secrets…"
          aria-label="Filter secrets"
        />
        <Button size="sm" title="Export encrypted vault backup" aria-label="Export encrypted vault backup" onClick={p.onExport}>
          Export
        </Button>
        <Button size="sm" title="Import vault backup" aria-label="Import vault backup" onClick={p.onImport}>
          Import
        </Button>
        <Button size="sm" variant="primary" onClick={() => setEditing({ mode: 'add' })}>
          Add Secret
        </Button>
        <Button size="sm" variant="secondary" onClick={p.onLock}>
          Lock Vault
        </Button>
      </div>
      <p className="vault-hint">Reference secrets in requests using {'{{vault:secret-name}}'}</p>
      {editing && (
        <SecretForm
          key={editing.mode === 'edit' ? editing.id : 'add'}
          title={editing.mode === 'add' ? 'Add Secret' : 'Edit Secret'}
          initial={editing.mode === 'edit' ? editing.initial : { key: '', value: '', allowedDomains: '' }}
          onCancel={() => setEditing(null)}
          onSubmit={async (draft) => {
            const err = editing.mode === 'add' ? await p.onAdd(draft) : await p.onSave(editing.id, draft);
            if (!err) {
              if (editing.mode === 'edit') forget(editing.id);
              setEditing(null);
            }
            return err;
          }}
        />
      )}
      <div role="table" aria-label="Secrets" className="vault-table">
        <div role="rowgroup">
          <div role="row" className="vault-row vault-head">
            <span role="columnheader">Key</span>
            <span role="columnheader">Value</span>
            <span role="columnheader">Allowed Domains</span>
            <span role="columnheader">Last Modified</span>
            <span role="columnheader" aria-label="Actions" />
          </div>
        </div>
        {visible.length === 0 ? (
          <p className="vault-empty">{p.secrets.length > 0 ? 'No secrets match your filter.' : 'No secrets yet. Add your first secret above.'}</p>
        ) : (
          <VirtualList
            className="vault-rows"
            role="rowgroup"
            count={visible.length}
            estimateSize={() => ROW_HEIGHT}
            getKey={(i) => visible[i].id}
            renderRow={row}
          />
        )}
      </div>
      <div className="vault-footer">
        <span>{countText(p.secrets.length)}</span>
        <button type="button" className="vault-link" onClick={p.onReset}>
          Reset vault
        </button>
      </div>
    </div>
  );
}
