// The generators behind {{$name}} references. Each call draws anew; nothing is cached.
import { platformRandom, type Random } from './random';
import * as L from './wordLists';

export interface DynamicVariable {
  name: string;
  description: string;
  /** Draws from `random`, the platform's source when not given. */
  generate: (random?: Random) => string;
}

const DAY_MS = 86_400_000;
const hex = (n: number, width: number) => n.toString(16).padStart(width, '0');
/** A uniform real in [min, max) cut (not rounded) to `decimals` places, so it never reaches max. */
function realIn(r: Random, min: number, max: number, decimals: number): string {
  const scale = 10 ** decimals;
  const units = Math.floor(r.fraction() * (max - min) * scale) + min * scale;
  return (units / scale).toFixed(decimals);
}
const chars = (r: Random, alphabet: string, n: number) => {
  let s = '';
  for (let i = 0; i < n; i++) s += alphabet[r.int(0, alphabet.length - 1)];
  return s;
};
const lowerAlpha = 'abcdefghijklmnopqrstuvwxyz';
const userName = (r: Random) => `${r.pick(L.FIRST_NAMES).toLowerCase()}.${r.pick(L.LAST_NAMES).toLowerCase()}${r.int(1, 99)}`;
const domainName = (r: Random) => r.pick(L.WORDS) + r.pick(L.DOMAIN_SUFFIXES);
const loremSentence = (r: Random) => {
  const words: string[] = [];
  const n = r.int(6, 12);
  for (let i = 0; i < n; i++) words.push(r.pick(L.LOREM_WORDS));
  const text = words.join(' ');
  return text[0].toUpperCase() + text.slice(1) + '.';
};
const isoDaysFromNow = (days: number) => new Date(Date.now() + days * DAY_MS).toISOString();
const repeatJoin = (n: number, fn: () => string, sep: string) => Array.from({ length: n }, fn).join(sep);

const table: [string, string, (r: Random) => string][] = [
  ['guid', 'A randomly generated UUID v4', (r) => r.uuid()],
  ['randomUUID', 'A randomly generated UUID v4', (r) => r.uuid()],
  ['timestamp', 'Current Unix timestamp in seconds', (r) => String(Math.floor(Date.now() / 1000))],
  ['isoTimestamp', 'Current date and time in ISO 8601 format', (r) => new Date().toISOString()],
  ['randomInt', 'A random integer between 0 and 1000', (r) => String(r.int(0, 1000))],
  ['randomFloat', 'A random floating-point number between 0 and 1000', (r) => realIn(r, 0, 1000, 2)],
  ['randomBoolean', 'A random boolean value (true or false)', (r) => (r.int(0, 1) === 1 ? 'true' : 'false')],
  ['randomAlphaNumeric', 'A random alphanumeric character (a–z, 0–9)', (r) => chars(r, lowerAlpha + '0123456789', 1)],
  ['randomAlpha', 'A random lowercase alphabetic character (a–z)', (r) => chars(r, lowerAlpha, 1)],
  ['randomHexadecimal', 'A random hexadecimal character (0–9, a–f)', (r) => chars(r, '0123456789abcdef', 1)],
  ['randomWord', 'A random English word', (r) => r.pick(L.WORDS)],
  ['randomWords', 'A random sequence of 2–5 English words', (r) => repeatJoin(r.int(2, 5), () => r.pick(L.WORDS), ' ')],
  ['randomLoremWord', 'A random Lorem Ipsum word', (r) => r.pick(L.LOREM_WORDS)],
  ['randomLoremSentence', 'A random Lorem Ipsum sentence', loremSentence],
  ['randomLoremParagraph', 'A random Lorem Ipsum paragraph', (r) => repeatJoin(r.int(3, 5), () => loremSentence(r), ' ')],
  ['randomFirstName', 'A random first name', (r) => r.pick(L.FIRST_NAMES)],
  ['randomLastName', 'A random last name', (r) => r.pick(L.LAST_NAMES)],
  ['randomFullName', 'A random full name (first + last)', (r) => `${r.pick(L.FIRST_NAMES)} ${r.pick(L.LAST_NAMES)}`],
  ['randomNamePrefix', 'A random name prefix (Mr., Mrs., Dr., etc.)', (r) => r.pick(L.NAME_PREFIXES)],
  ['randomNameSuffix', 'A random name suffix (Jr., Sr., PhD, etc.)', (r) => r.pick(L.NAME_SUFFIXES)],
  ['randomUserName', 'A random username in firstname.lastname99 format', userName],
  ['randomEmail', 'A random email address', (r) => `${userName(r)}@${r.pick(L.EMAIL_DOMAINS)}${r.pick(L.EMAIL_TLDS)}`],
  ['randomPassword', 'A random password (12–20 characters)', (r) => chars(r, L.PASSWORD_CHARS, r.int(12, 20))],
  ['randomPhoneNumber', 'A random US phone number in +1-xxx-xxx-xxxx format', (r) => `+1-${r.int(200, 999)}-${r.int(200, 999)}-${r.int(1000, 9999)}`],
  ['randomJobTitle', 'A random job title', (r) => r.pick(L.JOB_TITLES)],
  ['randomIP', 'A random IPv4 address', (r) => [r.int(1, 254), r.int(0, 255), r.int(0, 255), r.int(1, 254)].join('.')],
  ['randomIPV6', 'A random IPv6 address', (r) => repeatJoin(8, () => hex(r.int(0, 65535), 4), ':')],
  ['randomMACAddress', 'A random MAC address', (r) => repeatJoin(6, () => hex(r.int(0, 255), 2), ':')],
  ['randomProtocol', 'A random HTTP protocol (http or https)', (r) => r.pick(['http', 'https'])],
  ['randomDomainSuffix', 'A random domain suffix (.com, .net, .io, etc.)', (r) => r.pick(L.DOMAIN_SUFFIXES)],
  ['randomDomainName', 'A random domain name', domainName],
  ['randomUrl', 'A random URL', (r) => `${r.pick(['http', 'https'])}://${domainName(r)}/${r.pick(L.WORDS)}`],
  ['randomCity', 'A random city name', (r) => r.pick(L.CITIES)],
  ['randomStreetName', 'A random street name', (r) => `${r.pick(L.STREET_WORDS)} ${r.pick(L.STREET_KINDS)}`],
  ['randomStreetAddress', 'A random full street address', (r) => `${r.int(1, 9999)} ${r.pick(L.STREET_WORDS)} ${r.pick(L.STREET_KINDS)}`],
  ['randomCountry', 'A random country name', (r) => r.pick(L.COUNTRIES).name],
  ['randomCountryCode', 'A random ISO 3166-1 alpha-2 country code', (r) => r.pick(L.COUNTRIES).code],
  ['randomLatitude', 'A random latitude coordinate (−90 to 90)', (r) => realIn(r, -90, 90, 6)],
  ['randomLongitude', 'A random longitude coordinate (−180 to 180)', (r) => realIn(r, -180, 180, 6)],
  ['randomColor', 'A random color name', (r) => r.pick(L.COLOURS)],
  ['randomHexColor', 'A random hex color code (e.g. #a3f2c1)', (r) => '#' + repeatJoin(6, () => hex(r.int(0, 15), 1), '')],
  ['randomCompanyName', 'A random company name', (r) => `${r.pick(L.COMPANY_WORDS)} ${r.pick(L.COMPANY_SUFFIXES)}`],
  ['randomCatchPhrase', 'A random marketing catch phrase', (r) => r.pick(L.CATCH_PHRASES)],
  ['randomBankAccount', 'A random 8-digit bank account number', (r) => String(r.int(10000000, 99999999))],
  ['randomCurrencyCode', 'A random ISO 4217 currency code (e.g. USD)', (r) => r.pick(L.CURRENCIES).code],
  ['randomCurrencySymbol', 'A random currency symbol (e.g. $, €, £)', (r) => r.pick(L.CURRENCIES).symbol],
  ['randomCreditCardMask', 'A masked credit card number (xxxx-xxxx-xxxx-NNNN)', (r) => `xxxx-xxxx-xxxx-${r.int(1000, 9999)}`],
  ['randomCurrencyAmount', 'A random monetary amount up to 10,000', (r) => realIn(r, 0, 10000, 2)],
  ['randomDateFuture', 'A random date within the next 365 days (ISO 8601)', (r) => isoDaysFromNow(r.int(1, 365))],
  ['randomDatePast', 'A random date within the past 365 days (ISO 8601)', (r) => isoDaysFromNow(-r.int(1, 365))],
  ['randomDateRecent', 'A random date within the past week (ISO 8601)', (r) => isoDaysFromNow(-r.int(0, 6))],
  ['randomMonth', 'A random month name', (r) => r.pick(L.MONTHS)],
  ['randomWeekday', 'A random weekday name', (r) => r.pick(L.WEEKDAYS)],
  ['randomMimeType', 'A random MIME type', (r) => r.pick(L.MIME_TYPES)],
  ['randomFileExtension', 'A random file extension', (r) => r.pick(L.FILE_EXTENSIONS)],
  ['randomFileName', 'A random file name with extension', (r) => `${r.pick(L.WORDS)}_${r.int(1, 999)}.${r.pick(L.FILE_EXTENSIONS)}`],
  ['randomCommonFileName', 'A random common document file name', (r) => `${r.pick(L.WORDS)}.${r.pick(L.COMMON_DOC_EXTENSIONS)}`],
  ['randomCommonFileType', 'A random common file type (document, image, etc.)', (r) => r.pick(L.COMMON_FILE_TYPES)],
  ['randomCommonFileExtension', 'A random common file extension (pdf, txt, csv, etc.)', (r) => r.pick(L.COMMON_FILE_EXTENSIONS)],
  ['randomSemver', 'A random semantic version string (e.g. 1.4.27)', (r) => `${r.int(0, 9)}.${r.int(0, 20)}.${r.int(0, 99)}`],
];

/** Every generator, in table order (completion lists show them in this order). */
export const DYNAMIC_VARIABLES: readonly DynamicVariable[] = table.map(([name, description, draw]) => ({ name, description, generate: (r = platformRandom) => draw(r) }));

const byName = new Map(DYNAMIC_VARIABLES.map((d) => [d.name, d]));

/** The generator of that exact name, or undefined. */
export function getDynamicVariable(name: string): DynamicVariable | undefined {
  return byName.get(name);
}

/** Output of the generator named `name` (exact case), or undefined when there is none. */
export function generateDynamicValue(name: string, random: Random = platformRandom): string | undefined {
  return byName.get(name)?.generate(random);
}
