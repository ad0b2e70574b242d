import { describe, expect, it } from 'vitest';
import { DYNAMIC_VARIABLES, getDynamicVariable } from './dynamicValues';
import * as L from './wordLists';

const oneOf = (list: readonly string[]) => new RegExp(`^(${list.map((s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')})$`);
const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const words = (list: readonly string[]) => list.map((s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|');
const DAY = 86_400_000;

/** name → [shape, numeric range (inclusive ends that must both appear in 2000 draws) or null] */
const shapes: Record<string, [RegExp, [number, number]?, ((v: string) => boolean)?]> = {
  guid: [UUID],
  randomUUID: [UUID],
  timestamp: [/^\d{10}$/, undefined, (v) => Math.abs(Number(v) - Date.now() / 1000) < 5],
  isoTimestamp: [ISO, undefined, (v) => Math.abs(Date.parse(v) - Date.now()) < 5000],
  randomInt: [/^\d{1,4}$/, [0, 1000]],
  randomFloat: [/^\d{1,3}\.\d{2}$/, undefined, (v) => Number(v) >= 0 && Number(v) < 1000],
  randomBoolean: [/^(true|false)$/],
  randomAlphaNumeric: [/^[a-z0-9]$/],
  randomAlpha: [/^[a-z]$/],
  randomHexadecimal: [/^[0-9a-f]$/],
  randomWord: [oneOf(L.WORDS)],
  randomWords: [new RegExp(`^(${words(L.WORDS)})( (${words(L.WORDS)})){1,4}$`)],
  randomLoremWord: [oneOf(L.LOREM_WORDS)],
  randomLoremSentence: [/^[A-Z][a-z]*( [a-z]+){5,11}\.$/],
  randomLoremParagraph: [/^([A-Z][a-z]*( [a-z]+){5,11}\.)( [A-Z][a-z]*( [a-z]+){5,11}\.){2,4}$/],
  randomFirstName: [oneOf(L.FIRST_NAMES)],
  randomLastName: [oneOf(L.LAST_NAMES)],
  randomFullName: [new RegExp(`^(${words(L.FIRST_NAMES)}) (${words(L.LAST_NAMES)})$`)],
  randomNamePrefix: [/^(Mr\.|Mrs\.|Ms\.|Dr\.|Prof\.)$/],
  randomNameSuffix: [/^(Jr\.|Sr\.|II|III|PhD|MD)$/],
  randomUserName: [/^[a-z]+\.[a-z]+([1-9]|[1-9]\d)$/],
  randomEmail: [/^[a-z]+\.[a-z]+([1-9]|[1-9]\d)@(gmail|yahoo|outlook|example|test)\.(com|net|org)$/],
  randomPassword: [/^[a-zA-Z0-9!@#$%]{12,20}$/],
  randomPhoneNumber: [/^\+1-[2-9]\d\d-[2-9]\d\d-[1-9]\d{3}$/],
  randomJobTitle: [oneOf(L.JOB_TITLES)],
  randomIP: [/^(\d{1,3}\.){3}\d{1,3}$/, undefined, (v) => { const p = v.split('.').map(Number); return p[0] >= 1 && p[0] <= 254 && p[3] >= 1 && p[3] <= 254 && p.every((n) => n <= 255); }],
  randomIPV6: [/^([0-9a-f]{4}:){7}[0-9a-f]{4}$/],
  randomMACAddress: [/^([0-9a-f]{2}:){5}[0-9a-f]{2}$/],
  randomProtocol: [/^https?$/],
  randomDomainSuffix: [oneOf(L.DOMAIN_SUFFIXES)],
  randomDomainName: [new RegExp(`^(${words(L.WORDS)})(${words(L.DOMAIN_SUFFIXES)})$`)],
  randomUrl: [new RegExp(`^https?://(${words(L.WORDS)})(${words(L.DOMAIN_SUFFIXES)})/(${words(L.WORDS)})$`)],
  randomCity: [oneOf(L.CITIES)],
  randomStreetName: [new RegExp(`^(${words(L.STREET_WORDS)}) (${words(L.STREET_KINDS)})$`)],
  randomStreetAddress: [new RegExp(`^[1-9]\\d{0,3} (${words(L.STREET_WORDS)}) (${words(L.STREET_KINDS)})$`)],
  randomCountry: [oneOf(L.COUNTRIES.map((c) => c.name))],
  randomCountryCode: [oneOf(L.COUNTRIES.map((c) => c.code))],
  randomLatitude: [/^-?\d{1,2}\.\d{6}$/, undefined, (v) => Number(v) >= -90 && Number(v) < 90],
  randomLongitude: [/^-?\d{1,3}\.\d{6}$/, undefined, (v) => Number(v) >= -180 && Number(v) < 180],
  randomColor: [oneOf(L.COLOURS)],
  randomHexColor: [/^#[0-9a-f]{6}$/],
  randomCompanyName: [new RegExp(`^(${words(L.COMPANY_WORDS)}) (${words(L.COMPANY_SUFFIXES)})$`)],
  randomCatchPhrase: [oneOf(L.CATCH_PHRASES)],
  randomBankAccount: [/^\d{8}$/, [10000000, 99999999]],
  randomCurrencyCode: [oneOf(L.CURRENCIES.map((c) => c.code))],
  randomCurrencySymbol: [oneOf(L.CURRENCIES.map((c) => c.symbol))],
  randomCreditCardMask: [/^xxxx-xxxx-xxxx-[1-9]\d{3}$/],
  randomCurrencyAmount: [/^\d{1,4}\.\d{2}$/],
  randomDateFuture: [ISO, undefined, (v) => { const d = Date.parse(v) - Date.now(); return d > 0.9 * DAY && d <= 365 * DAY + 5000; }],
  randomDatePast: [ISO, undefined, (v) => { const d = Date.now() - Date.parse(v); return d > 0.9 * DAY && d <= 365 * DAY + 5000; }],
  randomDateRecent: [ISO, undefined, (v) => { const d = Date.now() - Date.parse(v); return d >= -5000 && d <= 6 * DAY + 5000; }],
  randomMonth: [oneOf(L.MONTHS)],
  randomWeekday: [oneOf(L.WEEKDAYS)],
  randomMimeType: [oneOf(L.MIME_TYPES)],
  randomFileExtension: [oneOf(L.FILE_EXTENSIONS)],
  randomFileName: [new RegExp(`^(${words(L.WORDS)})_[1-9]\\d{0,2}\\.(${words(L.FILE_EXTENSIONS)})$`)],
  randomCommonFileName: [new RegExp(`^(${words(L.WORDS)})\\.(pdf|txt|csv|xlsx|docx)$`)],
  randomCommonFileType: [/^(document|spreadsheet|presentation|image|video|audio)$/],
  randomCommonFileExtension: [/^(pdf|txt|csv|xlsx|docx|jpg|png)$/],
  randomSemver: [/^\d\.(\d|1\d|20)\.\d{1,2}$/],
};

describe('dynamic generators', () => {
  it('has the 60 names, each with a description', () => {
    expect(DYNAMIC_VARIABLES).toHaveLength(60);
    expect(DYNAMIC_VARIABLES.map((d) => d.name).sort()).toEqual(Object.keys(shapes).sort());
    expect(getDynamicVariable('randomLatitude')?.description).toBe('A random latitude coordinate (−90 to 90)');
    expect(getDynamicVariable('randomAlpha')?.description).toBe('A random lowercase alphabetic character (a–z)');
  });

  it.each(Object.entries(shapes))('%s: 2000 draws have the right shape', (name, [re, range, check]) => {
    const gen = getDynamicVariable(name)!.generate;
    const seen = new Set<number>();
    for (let i = 0; i < 2000; i++) {
      const v = gen();
      expect(v).toMatch(re);
      if (check) expect(check(v), `${name}: ${v}`).toBe(true);
      if (range) {
        const n = Number(v);
        expect(n).toBeGreaterThanOrEqual(range[0]);
        expect(n).toBeLessThanOrEqual(range[1]);
        seen.add(n);
      }
    }
    if (range && range[1] - range[0] < 2000) {
      // Both ends are reachable: keep drawing (a few thousand draws suffice with overwhelming odds).
      for (let i = 0; i < 200_000 && !(seen.has(range[0]) && seen.has(range[1])); i++) seen.add(Number(gen()));
      expect(seen.has(range[0])).toBe(true);
      expect(seen.has(range[1])).toBe(true);
    }
  });

  it('word lists hold their entries in order', () => {
    expect([L.FIRST_NAMES.length, L.LAST_NAMES.length, L.CITIES.length, L.COUNTRIES.length, L.STREET_WORDS.length, L.STREET_KINDS.length,
      L.COLOURS.length, L.JOB_TITLES.length, L.COMPANY_SUFFIXES.length, L.COMPANY_WORDS.length, L.CATCH_PHRASES.length, L.LOREM_WORDS.length,
      L.WORDS.length, L.MIME_TYPES.length, L.FILE_EXTENSIONS.length, L.CURRENCIES.length, L.DOMAIN_SUFFIXES.length, L.MONTHS.length, L.WEEKDAYS.length])
      .toEqual([30, 30, 25, 20, 20, 10, 20, 20, 8, 20, 8, 61, 30, 16, 18, 12, 8, 12, 7]);
    expect([L.FIRST_NAMES[29], L.CITIES[24], L.COMPANY_WORDS[15], L.LOREM_WORDS[60], L.WORDS[29]]).toEqual(['Dylan', 'São Paulo', 'Pellan', 'laborum', 'daisy']);
    expect(L.COUNTRIES[2]).toEqual({ name: 'Germany', code: 'DE' });
    expect(L.CURRENCIES[4]).toEqual({ code: 'CAD', symbol: 'CA$' });
  });
});
