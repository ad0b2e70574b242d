import { useRef, useState } from 'react';
import { FolderOpen, Plus, Trash2 } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import { setClientCertificates, setSslVerificationEnabled, type ClientCertificateSetting } from '../../../store/slices/settingsSlice';
import { isKeychainRef } from '../../../persistence/keychainClient';
import { insideApplication } from '../../../bridge/ipc';
import { Button } from '../../../components/Button';
import { Switch } from '../../../components/Switch';
import { notify } from '../../../components/toast';
import { SettingRow } from '../SettingRow';
import { CERTIFICATE_FILE_FIELDS, hostProblem, newClientCertificate, type FileFieldSpec } from '../certificates';
import { storePassphraseInKeychain } from '../passphrase';
import type { RootState } from '../../../store/rootReducer';
import { desktopAPI } from '../../../bridge/desktopApi';

const selectVerify = (s: RootState) => s.settings.sslVerificationEnabled !== false;
const selectCertificates = (s: RootState) => s.settings.clientCertificates;
const asList = (v: unknown): ClientCertificateSetting[] => (Array.isArray(v) ? (v as ClientCertificateSetting[]) : []);

export function CertificatesSection() {
  const verify = useAppSelector(selectVerify);
  const certificates = asList(useAppSelector(selectCertificates));
  const dispatch = useAppDispatch();
  const [focusId, setFocusId] = useState<string | null>(null);

  // Every change goes through the store's current list, so that an answer of a file dialog or of
  // the keychain that arrives late never writes back a stale copy.
  const listNow = useRef(certificates);
  listNow.current = certificates;
  const patch = (id: string, changes: Partial<ClientCertificateSetting>) => {
    const next = listNow.current.map((c) => (c.id === id ? { ...c, ...changes } : c));
    listNow.current = next;
    dispatch(setClientCertificates(next));
  };

  return (
    <>
      <SettingRow title="SSL certificate verification" help="Validates TLS certificates on outgoing requests.">
        <Switch label="SSL certificate verification" checked={verify} onChange={(v) => dispatch(setSslVerificationEnabled(v))} />
      </SettingRow>
      <SettingRow
        title="Client certificates"
        help="Configure mTLS certificates matched by domain. Enter a host name such as api.example.com: it covers that host and its sub-domains, such as v1.api.example.com."
      >
        <Button
          size="sm"
          icon={<Plus size={13} />}
          onClick={() => {
            const cert = newClientCertificate();
            const next = [...listNow.current, cert];
            listNow.current = next;
            dispatch(setClientCertificates(next));
            setFocusId(cert.id);
          }}
        >
          Add certificate
        </Button>
      </SettingRow>
      {certificates.length === 0 ? (
        <p className="settings-empty">No client certificates configured.</p>
      ) : (
        <div className="cert-list">
          {certificates.map((c, i) => (
            <CertificateCard
              key={c.id ?? i}
              cert={c}
              autoFocus={c.id === focusId}
              onPatch={(changes) => patch(c.id, changes)}
              onRemove={() => {
                const next = listNow.current.filter((x) => x.id !== c.id);
                listNow.current = next;
                dispatch(setClientCertificates(next));
              }}
            />
          ))}
        </div>
      )}
    </>
  );
}

function CertificateCard({
  cert,
  autoFocus,
  onPatch,
  onRemove,
}: {
  cert: ClientCertificateSetting;
  autoFocus: boolean;
  onPatch: (changes: Partial<ClientCertificateSetting>) => void;
  onRemove: () => void;
}) {
  const domain = typeof cert.domain === 'string' ? cert.domain : '';
  const problem = hostProblem(domain);
  const hostId = `cert-host-${cert.id}`;
  return (
    <section className="cert-card" aria-label="Domain mapping">
      <header className="cert-card-header">
        <span className="cert-card-title">Domain mapping</span>
        <span className="cert-card-actions">
          <span className="cert-enabled">
            <Switch label="Enabled" checked={cert.enabled !== false} onChange={(v) => onPatch({ enabled: v })} />
            <span aria-hidden="true">Enabled</span>
          </span>
          <Button size="sm" variant="ghost" icon={<Trash2 size={13} />} onClick={onRemove}>
            Remove
          </Button>
        </span>
      </header>
      <label className="cert-field" htmlFor={hostId}>
        <span className="cert-label">Host (required)</span>
        <input
          id={hostId}
          className="settings-input"
          placeholder="api.example.com"
          spellCheck={false}
          autoFocus={autoFocus}
          aria-invalid={problem ? true : undefined}
          aria-describedby={problem ? `${hostId}-problem` : undefined}
          value={domain}
          onChange={(e) => onPatch({ domain: e.target.value })}
        />
      </label>
      {problem && (
        <p className="settings-error cert-problem" id={`${hostId}-problem`}>
          {problem}
        </p>
      )}
      {CERTIFICATE_FILE_FIELDS.map((spec) => (
        <FileField key={spec.field} spec={spec} value={cert[spec.field]} onChange={(v) => onPatch({ [spec.field]: v })} />
      ))}
      <PassphraseField stored={cert.passphrase} onStored={(ref) => onPatch({ passphrase: ref })} />
      <p className="settings-explain">Use cert + key files. PFX files are not applied to requests yet.</p>
    </section>
  );
}

function FileField({ spec, value, onChange }: { spec: FileFieldSpec; value: unknown; onChange: (v: string) => void }) {
  const browse = async () => {
    if (!insideApplication()) {
      notify.error('File dialogs are only available inside the application.');
      return;
    }
    try {
      const answer = (await desktopAPI.selectFile({ title: spec.title, filters: spec.filters })) as {
        canceled?: boolean;
        filePath?: string | null;
      } | null;
      if (answer && !answer.canceled && typeof answer.filePath === 'string' && answer.filePath) onChange(answer.filePath);
    } catch (err) {
      notify.error(`Could not open the file dialog: ${err instanceof Error ? err.message : String(err)}`);
    }
  };
  return (
    <div className="cert-field" role="group" aria-label={spec.label}>
      <span className="cert-label" aria-hidden="true">
        {spec.label}
      </span>
      <span className="settings-inline">
        <input
          className="settings-input"
          aria-label={spec.label}
          placeholder={spec.placeholder}
          spellCheck={false}
          value={typeof value === 'string' ? value : ''}
          onChange={(e) => onChange(e.target.value)}
        />
        <Button size="sm" icon={<FolderOpen size={13} />} onClick={() => void browse()}>
          Browse
        </Button>
      </span>
    </div>
  );
}

const MASK = '••••••••';

/**
 * The passphrase never stays in the settings in clear: it is written to the keychain when the field
 * loses focus (or on Enter), and the setting keeps the reference. A failed write keeps nothing.
 */
function PassphraseField({ stored, onStored }: { stored: unknown; onStored: (ref: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const hasStored = typeof stored === 'string' && stored !== '';
  const commit = async () => {
    if (draft === null) return;
    const value = draft;
    setDraft(null);
    if (value === '') {
      if (hasStored) onStored('');
      return;
    }
    setBusy(true);
    try {
      const ref = await storePassphraseInKeychain(value);
      if (!isKeychainRef(ref)) throw new Error('the keychain gave no reference');
      onStored(ref);
    } catch (err) {
      notify.error(`Could not store the passphrase in the system keychain: ${err instanceof Error ? err.message : String(err)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <label className="cert-field">
      <span className="cert-label">Passphrase</span>
      <input
        className="settings-input"
        type="password"
        autoComplete="off"
        placeholder="Certificate passphrase (optional)"
        disabled={busy}
        value={draft ?? (hasStored ? MASK : '')}
        onFocus={(e) => {
          if (draft === null && hasStored) e.currentTarget.select();
        }}
        onChange={(e) => setDraft(e.target.value.startsWith(MASK) && draft === null ? e.target.value.slice(MASK.length) : e.target.value)}
        onBlur={() => void commit()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void commit();
        }}
      />
    </label>
  );
}
