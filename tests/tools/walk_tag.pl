#!/usr/bin/perl
# Walks one tag of a compound index with the Perl XBase module: one line per
# key in the tag's order, the record number, a tab and the key bytes in
# hexadecimal (XBase drops the trailing blanks of character keys).
# Usage: walk_tag.pl FILE.cdx TAG
use strict;
use warnings;
use XBase::Index;

my ($path, $tag) = @ARGV;
die "usage: walk_tag.pl FILE TAG\n" unless defined $tag;
my $index = XBase::Index->new($path, 'tag' => $tag, 'type' => 'char')
  or die XBase::Index->errstr . "\n";
$index->prepare_select or die XBase::Index->errstr . "\n";
while (my ($key, $record) = $index->fetch) {
  print "$record\t", unpack("H*", $key), "\n";
}
