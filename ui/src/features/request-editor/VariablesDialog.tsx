import { useState } from 'react';
import { Copy, Eye, EyeOff } from 'lucide-react';
import { useAppSelector } from '../../store/hooks';
import { selectActiveEnvironment } from '../../store/selectors';
import { Dialog } from '../../components/Dialog';
import { Button, IconButton } from '../../components/Button';
import { notify } from '../../components/toast';
import type { Variable } from '../../model/types';
import { variablesDialogModel } from '../variables';
import { selectTabCollectionId } from '../variables';

async function copy(text: string) {
  try {
    await navigator.clipboard.writeText(text);
    notify.success('Copied to clipboard');
  } catch {
    notify.error('Failed to copy');
  }
}

function VariableRows({ rows, empty }: { rows: Variable[]; empty: string }) {
  const [shown, setShown] = useState<Record<string, boolean>>({});
  if (rows.length === 0) return <p className="re-muted">{empty}</p>;
  return (
    <>
      <table className="vars-table">
        <thead>
          <tr>
            <th>Variable</th>
            <th>Current Value</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rows.map((v) => {
            const secret = v.type === 'secret';
            const visible = !secret || shown[v.id];
            return (
              <tr key={v.id} className={v.enabled === false ? 'vars-disabled' : undefined}>
                <td className="vars-key">{v.key}</td>
                <td className="vars-value">{visible ? v.value || '(empty)' : '••••••••'}</td>
                <td className="vars-actions">
                  {secret && (
                    <IconButton
                      size="sm"
                      label={shown[v.id] ? 'Hide value' : 'Show value'}
                      icon={shown[v.id] ? <EyeOff size={14} /> : <Eye size={14} />}
                      onClick={() => setShown((s) => ({ ...s, [v.id]: !s[v.id] }))}
                    />
                  )}
                  <IconButton size="sm" label="Copy value" icon={<Copy size={14} />} onClick={() => void copy(v.value ?? '')} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <Button size="sm" variant="ghost" onClick={() => void copy(rows.map((v) => `${v.key}=${v.value}`).join('\n'))}>
        Copy all
      </Button>
    </>
  );
}

export function VariablesDialog({ tabId, onClose }: { tabId: string; onClose: () => void }) {
  const request = useAppSelector((s) => s.tabs.tabsById[tabId]?.request);
  const environment = useAppSelector(selectActiveEnvironment);
  const collectionId = useAppSelector((s) => selectTabCollectionId(s, tabId));
  const collection = useAppSelector((s) => s.collections.collections.find((c) => c.id === collectionId) ?? null);
  if (!request) return null;
  const model = variablesDialogModel(request, environment, collection?.variables);
  return (
    <Dialog open onClose={onClose} ariaLabel="Variables" title="Variables" closeLabel="Close" width={640}>
      <p className="re-muted">All variables referenced in this request, resolved from each scope.</p>
      <section className="vars-section">
        <h3>Environment variables</h3>
        <div className="re-muted">{environment ? `Active: ${environment.name}` : 'No active environment'}</div>
        <VariableRows rows={model.environmentRows} empty="No used environment variables." />
      </section>
      <section className="vars-section">
        <h3>Collection variables</h3>
        <div className="re-muted">{collection ? `Collection: ${collection.name}` : 'Request not in a collection'}</div>
        <VariableRows rows={model.collectionRows} empty="No used collection variables." />
      </section>
      <section className="vars-section">
        <h3>Unresolved tokens</h3>
        <div className="re-muted">Referenced but not found in any scope</div>
        {model.unresolved.length === 0 ? (
          <p className="re-muted">All tokens are resolved.</p>
        ) : (
          <ul className="vars-unresolved">
            {model.unresolved.map((n) => (
              <li key={n}>
                <code>{`{{${n}}}`}</code> <span className="re-muted">Not defined in any environment or collection</span>
              </li>
            ))}
          </ul>
        )}
      </section>
    </Dialog>
  );
}
