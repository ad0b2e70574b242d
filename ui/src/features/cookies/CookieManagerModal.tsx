import { useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { ChevronDown, ChevronRight, Trash2, X } from 'lucide-react';
import { clearAll, clearDomain, closeModal, removeCookie, setCookie, useAppDispatch, useAppSelector } from '../../store';
import { Dialog } from '../../components/Dialog';
import { Button, IconButton } from '../../components/Button';
import { cookiesOf, isExpired, type StoredCookie } from './jar';
import { addCookieText, applyCookieEdit, cookieEditText } from './editText';
import './cookies.css';

type FormRequest = { domain: string; mode: 'add' } | { domain: string; mode: 'edit'; cookie: StoredCookie };
/** An open form; `opening` counts the openings, so each one starts again from the stored cookie. */
type Form = FormRequest & { opening: number };

const nameOf = (c: StoredCookie) => c.key ?? c.name ?? '';
const isSubmitKey = (e: KeyboardEvent) => e.key === 'Enter' && (e.ctrlKey || e.metaKey);

function CookieForm({
  form,
  hasCookies,
  onDone,
}: {
  form: FormRequest;
  hasCookies: boolean;
  onDone: () => void;
}) {
  const dispatch = useAppDispatch();
  const jarJSON = useAppSelector((s) => s.cookieJar.jarJSON);
  const [text, setText] = useState(form.mode === 'edit' ? cookieEditText(form.cookie) : '');
  const [error, setError] = useState<string | null>(null);
  const url = `https://${form.domain}/`;
  const submit = () => {
    if (!text.trim()) {
      onDone();
      return;
    }
    // Tried on a copy first: a text the jar refuses says why and changes nothing.
    const result = form.mode === 'edit' ? applyCookieEdit(jarJSON, form.cookie, text) : addCookieText(jarJSON, text, url);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    if (form.mode === 'edit') {
      const old = form.cookie;
      dispatch(removeCookie({ domain: old.domain ?? '', path: old.path || '/', name: old.key ?? old.name ?? '' }));
      dispatch(setCookie({ cookie: text.trim(), url: `https://${old.domain ?? 'localhost'}/` }));
    } else dispatch(setCookie({ cookie: text.trim(), url }));
    onDone();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onDone();
    } else if (isSubmitKey(e)) {
      e.preventDefault();
      submit();
    }
  };
  const title = form.mode === 'edit' ? `Edit cookie: ${nameOf(form.cookie) || 'unnamed'}` : 'Add New Cookie';
  const oneLine = form.mode === 'add' && !hasCookies;
  return (
    <div className="cookie-form" role="group" aria-label={title}>
      <div className="cookie-form-title">{title}</div>
      {oneLine ? (
        <input
          className="cookie-input"
          aria-label="Cookie"
          autoFocus
          value={text}
          placeholder="name=value; Path=/; Expires=..."
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              submit();
            } else onKeyDown(e);
          }}
        />
      ) : (
        <textarea
          className="cookie-textarea"
          aria-label="Cookie"
          autoFocus
          rows={3}
          value={text}
          placeholder="name=value; Path=/; Expires=..."
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
      )}
      {error && (
        <div className="cookie-error" role="alert">
          {error}
        </div>
      )}
      <div className="cookie-form-actions">
        <Button size="sm" variant="ghost" onClick={onDone}>
          Cancel
        </Button>
        <Button size="sm" variant="primary" onClick={submit}>
          {form.mode === 'edit' ? 'Save' : 'Add'}
        </Button>
      </div>
    </div>
  );
}

export default function CookieManagerModal() {
  const dispatch = useAppDispatch();
  const open = useAppSelector((s) => s.modals.isCookiesModalOpen);
  const jarJSON = useAppSelector((s) => s.cookieJar.jarJSON);
  const [domainInput, setDomainInput] = useState('');
  const [addedDomains, setAddedDomains] = useState<string[]>([]);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const [form, setFormState] = useState<Form | null>(null);
  const openings = useRef(0);
  const setForm = (next: FormRequest | null) => setFormState(next && { ...next, opening: ++openings.current });

  const cookies = useMemo(() => cookiesOf(jarJSON).filter((c) => !isExpired(c)), [jarJSON]);
  const groups = useMemo(() => {
    const map = new Map<string, StoredCookie[]>();
    for (const c of cookies) {
      const d = c.domain || 'Unknown';
      if (!map.has(d)) map.set(d, []);
      map.get(d)!.push(c);
    }
    for (const d of addedDomains) if (!map.has(d)) map.set(d, []);
    return [...map.entries()].sort(([a], [b]) => a.localeCompare(b));
  }, [cookies, addedDomains]);

  const close = () => dispatch(closeModal('cookies'));

  const addDomain = () => {
    const d = domainInput.trim();
    if (!d) return;
    if (!addedDomains.includes(d)) setAddedDomains([...addedDomains, d]);
    setCollapsed({ ...collapsed, [d]: false });
    setForm({ domain: d, mode: 'add' });
    setDomainInput('');
  };

  return (
    <Dialog open={open} onClose={close} ariaLabel="Manage Cookies" title="Manage Cookies" closeLabel="Close cookie manager" width={640}>
      <div className="cookie-manager">
        <div className="cookie-add-domain">
          <input
            className="cookie-input"
            aria-label="Domain"
            placeholder="example.com"
            value={domainInput}
            onChange={(e) => setDomainInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                addDomain();
              }
            }}
          />
          <Button size="sm" onClick={addDomain}>
            Add Domain
          </Button>
        </div>
        {groups.length === 0 ? (
          <div className="cookie-empty">No cookies stored. Add a domain to get started.</div>
        ) : (
          <div className="cookie-groups">
            {groups.map(([domain, list]) => {
              const isCollapsed = collapsed[domain] === true;
              return (
                <section key={domain} className="cookie-group" aria-label={domain}>
                  <div className="cookie-group-head">
                    <button
                      type="button"
                      className="cookie-collapse"
                      aria-expanded={!isCollapsed}
                      aria-label={`${isCollapsed ? 'Expand' : 'Collapse'} ${domain}`}
                      onClick={() => setCollapsed({ ...collapsed, [domain]: !isCollapsed })}
                    >
                      {isCollapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
                    </button>
                    <span className="cookie-domain">{domain}</span>
                    <span className="cookie-count">
                      ({list.length} {list.length === 1 ? 'cookie' : 'cookies'})
                    </span>
                    <span className="cookie-spacer" />
                    <Button size="sm" variant="ghost" onClick={() => setForm({ domain, mode: 'add' })}>
                      Add Cookie
                    </Button>
                    <IconButton
                      size="sm"
                      label="Remove domain"
                      tooltip="Remove domain"
                      icon={<Trash2 size={14} />}
                      onClick={() => {
                        dispatch(clearDomain({ domain }));
                        setAddedDomains(addedDomains.filter((d) => d !== domain));
                        if (form?.domain === domain) setForm(null);
                      }}
                    />
                  </div>
                  {!isCollapsed && (
                    <div className="cookie-group-body">
                      <div className="cookie-chips">
                        {list.map((c) => (
                          <span key={`${nameOf(c)}|${c.path}`} className="cookie-chip">
                            <button type="button" className="cookie-chip-name" onClick={() => setForm({ domain, mode: 'edit', cookie: c })}>
                              {nameOf(c) || 'unnamed'}
                            </button>
                            <IconButton
                              size="sm"
                              label="Delete cookie"
                              icon={<X size={12} />}
                              onClick={() => dispatch(removeCookie({ domain: c.domain ?? domain, path: c.path || '/', name: nameOf(c) }))}
                            />
                          </span>
                        ))}
                      </div>
                      {form && form.domain === domain && (
                        <CookieForm
                          key={form.opening}
                          form={form}
                          hasCookies={list.length > 0}
                          onDone={() => setForm(null)}
                        />
                      )}
                    </div>
                  )}
                </section>
              );
            })}
          </div>
        )}
        <div className="cookie-footer">
          <Button size="sm" variant="danger" disabled={cookies.length === 0} onClick={() => dispatch(clearAll())}>
            Clear all cookies
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
