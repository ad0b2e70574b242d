// CodeMirror extensions of the variable editing aids: reference colouring, completion for fields
// and the URL bar, the URL bar's hover card and the double-click quick add.
import { StateEffect, StateField, type Extension, RangeSetBuilder, Prec } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, closeHoverTooltips, hoverTooltip, keymap, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import {
  acceptCompletion,
  autocompletion,
  completionStatus,
  currentCompletions,
  selectedCompletionIndex,
  setSelectedCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
} from '@codemirror/autocomplete';
import {
  applyUrlCompletion,
  classifyReference,
  fieldCompletions,
  findReferences,
  openReference,
  referenceAt,
  urlCompletions,
  type HighlightScope,
  type Lookups,
  MASK,
} from '../aids';
import type { AvailableVariable } from '../../../request/variables/resolver';
import { getDynamicVariable } from '../../../request/variables/dynamicValues';

export interface VariableScopeValue {
  lookups: Lookups;
  scope: HighlightScope;
  available: readonly AvailableVariable[];
  vaultUnlocked: boolean;
  /** Reads one vault secret's value for the hover card; without it the card offers no reveal. */
  readVaultSecret?: (name: string) => Promise<string | null>;
}

export const setVariableScope = StateEffect.define<VariableScopeValue>();

export const variableScopeField = StateField.define<VariableScopeValue | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setVariableScope)) return e.value;
    return value;
  },
});

function decorate(view: EditorView, urlBar: boolean): DecorationSet {
  const scope = view.state.field(variableScopeField, false);
  const builder = new RangeSetBuilder<Decoration>();
  if (!scope) return builder.finish();
  for (const { from, to } of view.visibleRanges) {
    const text = view.state.doc.sliceString(from, to);
    for (const r of findReferences(text)) {
      const { kind, tooltip } = classifyReference(r.name, scope.lookups, urlBar);
      builder.add(
        from + r.from,
        from + r.to,
        Decoration.mark({ class: `var-ref var-${kind}`, attributes: urlBar ? { 'data-kind': kind } : { title: tooltip, 'data-kind': kind } }),
      );
    }
  }
  return builder.finish();
}

function highlighter(urlBar: boolean) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = decorate(view, urlBar);
      }
      update(u: ViewUpdate) {
        const scopeChanged = u.transactions.some((t) => t.effects.some((e) => e.is(setVariableScope)));
        if (u.docChanged || u.viewportChanged || scopeChanged) this.decorations = decorate(u.view, urlBar);
      }
    },
    { decorations: (v) => v.decorations },
  );
}

function fieldSource(ctx: CompletionContext): CompletionResult | null {
  const scope = ctx.state.field(variableScopeField, false);
  if (!scope) return null;
  const before = ctx.state.sliceDoc(0, ctx.pos);
  const open = openReference(before);
  if (!open) return null;
  const options: Completion[] = fieldCompletions(open.query, scope.available).map((item) => ({
    label: item.key,
    detail: item.secret ? `🔒 ${item.detail}` : item.detail,
    type: `var-${item.badge}`,
    section: undefined,
    apply: (view, _c, from, to) => {
      view.dispatch({ changes: { from, to, insert: `{{${item.key}}}` }, selection: { anchor: from + item.key.length + 4 } });
    },
  }));
  return { from: open.from, to: ctx.pos, options, filter: false };
}

function urlSource(ctx: CompletionContext): CompletionResult | null {
  const scope = ctx.state.field(variableScopeField, false);
  if (!scope) return null;
  const before = ctx.state.sliceDoc(0, ctx.pos);
  const open = openReference(before);
  if (!open) return null;
  const options: Completion[] = urlCompletions(open.query, scope.scope).map((item) => ({
    label: item.label,
    detail: item.detail,
    type: `var-${item.kind}`,
    apply: (view, _c, from, to) => {
      const text = view.state.doc.toString();
      const out = applyUrlCompletion(text, to, from, item.label);
      view.dispatch({ changes: { from: 0, to: text.length, insert: out.text }, selection: { anchor: out.caret } });
    },
  }));
  return { from: open.from, to: ctx.pos, options, filter: false };
}

/** Arrow keys that stop at the ends of the list instead of wrapping (single-line fields). */
const noWrapArrows = Prec.highest(
  keymap.of([
    {
      key: 'ArrowDown',
      run: (view) => {
        if (completionStatus(view.state) !== 'active') return false;
        const i = selectedCompletionIndex(view.state) ?? -1;
        const n = currentCompletions(view.state).length;
        if (i < n - 1) view.dispatch({ effects: setSelectedCompletion(i + 1) });
        return true;
      },
    },
    {
      key: 'ArrowUp',
      run: (view) => {
        if (completionStatus(view.state) !== 'active') return false;
        const i = selectedCompletionIndex(view.state) ?? 0;
        if (i > 0) view.dispatch({ effects: setSelectedCompletion(i - 1) });
        return true;
      },
    },
  ]),
);

const acceptWithTab = Prec.high(keymap.of([{ key: 'Tab', run: acceptCompletion }]));

export interface QuickAddRequest {
  name: string;
  rect: { left: number; top: number; bottom: number };
}

/** Double-click inside an unresolved reference: the caller opens the quick-add popover. */
function quickAdd(onQuickAdd: (q: QuickAddRequest) => void): Extension {
  return EditorView.domEventHandlers({
    dblclick: (e, view) => {
      const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
      if (pos === null) return false;
      const scope = view.state.field(variableScopeField, false);
      const ref = referenceAt(view.state.doc.toString(), pos);
      if (!scope || !ref) return false;
      if (classifyReference(ref.name, scope.lookups, false).kind !== 'unresolved') return false;
      if (ref.name.startsWith('$') || ref.name.startsWith('vault:') || scope.available.some((v) => v.key === ref.name)) return false;
      const c = view.coordsAtPos(ref.from);
      e.preventDefault();
      onQuickAdd({ name: ref.name, rect: { left: c?.left ?? e.clientX, top: c?.top ?? e.clientY, bottom: c?.bottom ?? e.clientY } });
      return true;
    },
  });
}

const cut = (s: string, n: number) => (s.length > n ? s.slice(0, n) + '…' : s);

function el(tag: string, cls: string, text?: string): HTMLElement {
  const n = document.createElement(tag);
  n.className = cls;
  if (text !== undefined) n.textContent = text;
  return n;
}

function hoverCard(): Extension {
  return hoverTooltip(
    (view, pos) => {
      const scope = view.state.field(variableScopeField, false);
      const ref = referenceAt(view.state.doc.toString(), pos);
      if (!scope || !ref) return null;
      return {
        pos: ref.from,
        end: ref.to,
        above: false,
        create: () => {
          const dom = el('div', 'var-card');
          dom.setAttribute('role', 'tooltip');
          const { kind } = classifyReference(ref.name, scope.lookups, true);
          if (kind === 'dynamic') {
            const d = getDynamicVariable(ref.name.slice(1));
            dom.append(el('div', 'var-card-name', ref.name), el('div', 'var-card-desc', d?.description ?? ''), el('div', 'var-card-scope', 'Computed at request execution'));
            return { dom };
          }
          if (ref.name.startsWith('vault:') && kind === 'vault') {
            const secret = ref.name.slice(6);
            dom.append(el('div', 'var-card-scope', 'Vault'), el('div', 'var-card-name', ref.name));
            const row = el('div', 'var-card-vault');
            const field = el('span', 'var-card-value', scope.vaultUnlocked ? 'Click eye to reveal' : 'Vault locked');
            const eye = el('button', 'var-card-eye', '👁') as HTMLButtonElement;
            eye.type = 'button';
            eye.setAttribute('aria-label', 'Show value');
            eye.disabled = !scope.vaultUnlocked || !scope.readVaultSecret;
            eye.onclick = async () => {
              field.textContent = 'Loading…';
              const value = (await scope.readVaultSecret?.(secret).catch(() => null)) ?? null;
              field.textContent = value ?? 'Vault locked';
            };
            row.append(field, eye);
            dom.append(row);
            return { dom };
          }
          const label = kind === 'environment' ? 'Environment' : kind === 'collection' ? 'Collection' : 'Unresolved';
          let value = '(not defined)';
          if (kind === 'environment') {
            const v = scope.lookups.envAll.get(ref.name)!;
            value = v.type === 'secret' ? MASK : cut(v.value, 60);
          } else if (kind === 'collection') value = cut(scope.lookups.collection.get(ref.name)!.value, 60);
          dom.append(el('div', 'var-card-scope', label), el('div', 'var-card-name', ref.name), el('div', 'var-card-value', value));
          return { dom };
        },
      };
    },
    // A changed text or scope makes the card stale: it closes and reopens on the next hover.
    { hoverTime: 100, hideOn: (tr) => tr.docChanged || tr.effects.some((e) => e.is(setVariableScope)) },
  );
}

const aidsTheme = EditorView.baseTheme({
  '.var-ref': { borderRadius: '3px', padding: '0 1px' },
  // Each kind's text colour reads on the tint of its own hue (the palettes set both).
  '.var-dynamic': { color: 'var(--var-dynamic)', backgroundColor: 'color-mix(in srgb, var(--var-dynamic-hue) 14%, transparent)' },
  '.var-vault, .var-collection': { color: 'var(--var-collection)', backgroundColor: 'color-mix(in srgb, var(--var-collection-hue) 14%, transparent)' },
  '.var-environment': { color: 'var(--var-environment)', backgroundColor: 'color-mix(in srgb, var(--var-environment-hue) 14%, transparent)' },
  '.var-unresolved': { color: 'var(--var-unresolved)', backgroundColor: 'color-mix(in srgb, var(--var-unresolved-hue) 14%, transparent)' },
  '.var-card': { padding: '8px 10px', minWidth: '180px', maxWidth: '360px', fontSize: '12px' },
  '.var-card-scope': { color: 'var(--text-secondary)', fontSize: '11px', textTransform: 'uppercase' },
  '.var-card-name': { fontFamily: 'var(--font-mono)', fontWeight: '600' },
  '.var-card-value': { fontFamily: 'var(--font-mono)', wordBreak: 'break-all' },
  '.var-badge': { display: 'inline-block', minWidth: '14px', marginRight: '6px', padding: '0 3px', borderRadius: '3px', fontSize: '10px', textAlign: 'center', background: 'var(--bg-hover)', color: 'var(--text-secondary)' },
  '.cm-tooltip-autocomplete > ul': { minWidth: '200px', maxWidth: '320px', maxHeight: '220px' },
});

/** Aids of a single-line variable field: colours with tooltips, "contains" completion without wrap, quick add. */
export function variableFieldExtensions(onQuickAdd?: (q: QuickAddRequest) => void): Extension {
  return [
    variableScopeField,
    highlighter(false),
    noWrapArrows,
    autocompletion({
      override: [fieldSource],
      activateOnTyping: true,
      icons: false,
      closeOnBlur: true,
      // The scope badge ("G", "E", "C") before each key.
      addToOptions: [
        {
          position: 20,
          render: (c) => {
            const badge = document.createElement('span');
            badge.className = 'var-badge';
            badge.textContent = (c.type ?? '').replace('var-', '');
            badge.setAttribute('aria-hidden', 'true');
            return badge;
          },
        },
      ],
    }),
    onQuickAdd ? quickAdd(onQuickAdd) : [],
    aidsTheme,
  ];
}

/** Aids of the URL bar: colours without tooltips, "starts with" completion with wrap and Tab, hover card, quick add. */
export function urlBarExtensions(onQuickAdd?: (q: QuickAddRequest) => void): Extension {
  return [
    variableScopeField,
    highlighter(true),
    acceptWithTab,
    autocompletion({ override: [urlSource], activateOnTyping: true, icons: false, closeOnBlur: true, maxRenderedOptions: 200 }),
    hoverCard(),
    keymap.of([{ key: 'Escape', run: (view) => (view.dispatch({ effects: closeHoverTooltips }), false) }]),
    onQuickAdd ? quickAdd(onQuickAdd) : [],
    aidsTheme,
  ];
}
