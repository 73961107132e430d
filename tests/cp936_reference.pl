#!/usr/bin/perl
# The platform's code page 936 as Perl's Encode has it ("cp936"), written as
# the table the conversion test compares with:
#   d BYTES UNITS...  every one- and two-byte sequence (hex) and the UTF-16
#                     units it decodes to; a sequence the code page refuses
#                     becomes U+FFFD for its first byte and decoding goes on
#                     after that byte
#   e UNIT BYTES      every character of the Basic Multilingual Plane but
#                     the surrogates, and its code; "-" when the code page
#                     holds no code that decodes back to it
# Exits 3 when Encode lacks cp936.
use strict;
use warnings;
use Encode ();

my $cp936 = Encode::find_encoding("cp936") or exit 3;

sub decode_replacing {
  my ($bytes) = @_;
  my $text = "";
  while (length $bytes) {
    # FB_QUIET decodes up to the first refused sequence and leaves the rest.
    $text .= $cp936->decode($bytes, Encode::FB_QUIET);
    if (length $bytes) {
      $text .= "\x{FFFD}";
      substr($bytes, 0, 1) = "";
    }
  }
  return $text;
}

sub units {
  my ($text) = @_;
  return join " ", map { sprintf "%04X", ord } split //, $text;
}

binmode STDOUT;
for my $first (1 .. 255) {
  my $single = chr($first);
  print "d ", unpack("H*", $single), " ", units(decode_replacing($single)), "\n";
  for my $second (1 .. 255) {
    my $pair = chr($first) . chr($second);
    print "d ", unpack("H*", $pair), " ", units(decode_replacing($pair)), "\n";
  }
}
for my $unit (1 .. 0xFFFF) {
  next if $unit >= 0xD800 && $unit <= 0xDFFF;
  # FB_QUIET takes what it converted out of its argument: convert copies.
  my $character = chr($unit);
  my $code = $cp936->encode(my $text = $character, Encode::FB_QUIET);
  # A best-fit code (U+00C0 written as the code of another character) does
  # not decode back: the code page holds no code of its own for it.
  my $held = length($code) && $cp936->decode(my $bytes = $code, Encode::FB_QUIET) eq $character;
  printf "e %04X %s\n", $unit, $held ? unpack("H*", $code) : "-";
}
